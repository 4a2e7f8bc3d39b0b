// The transcript's sentences as the page holds them, and the sentence that
// plays at a time.

const numberOr0 = (value) => (typeof value === "number" && Number.isFinite(value) ? value : 0);

// The given segments with text, trimmed, as {start, end, text}, sorted by
// start; times that are not numbers read as 0.
export function cleanSegments(segments) {
  if (!Array.isArray(segments)) return [];
  return segments
    .filter((segment) => segment && typeof segment.text === "string" && segment.text.trim() !== "")
    .map((segment) => ({ start: numberOr0(segment.start), end: numberOr0(segment.end), text: segment.text.trim() }))
    .sort((a, b) => a.start - b.start);
}

// The first sentence with start <= time < end, or -1. Sentences are sorted
// by start, so the scan stops at the first one that starts later.
export function sentenceIndexAt(sentences, time) {
  const t = Number.isFinite(time) ? time : 0;
  for (let i = 0; i < sentences.length; i += 1) {
    const sentence = sentences[i];
    if (sentence.start > t) break;
    if (t < sentence.end) return i;
  }
  return -1;
}
