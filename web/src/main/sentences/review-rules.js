// The review tab's order, reveal keys and the wait of a jump into another file.

// Opening the file and loading its transcript may take this long.
export const REVIEW_JUMP_WAIT_MS = 60000;

const newestAddedAt = (file) => Math.max(...file.sentences.map((sentence) => sentence.addedAt ?? 0));

// The files of the blanks store, the one with the newest blank first.
export function reviewFiles(store) {
  return Object.entries(store)
    .map(([key, file]) => ({ key, ...file }))
    .sort((a, b) => newestAddedAt(b) - newestAddedAt(a));
}

export function reviewRevealKey(fileKey, start, wordIndex) {
  return `${fileKey}|${Number(start).toFixed(2)}|${wordIndex}`;
}

// What a pending jump does once a transcript is set: "none" (no jump for
// the open file), "stale" (dropped) or "serve".
export function reviewJumpState(pending, openPath, now) {
  if (!pending || pending.path !== openPath) return "none";
  return now - pending.time > REVIEW_JUMP_WAIT_MS ? "stale" : "serve";
}

// The first sentence within 0.05 s of start with the same text, or -1.
export function findStoredSentence(sentences, start, text) {
  return sentences.findIndex((sentence) => Math.abs(sentence.start - start) < 0.05 && sentence.text === text);
}
