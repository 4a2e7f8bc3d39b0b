// The audio memo's store and its rules: memos by key in local storage, the
// time stamp inserted at the caret.

export const MEMO_KEY = "videoplayer.audioNotes.v1";

export const isBlank = (text) => String(text ?? "").trim() === "";

function readAll(storage) {
  try {
    const value = JSON.parse(storage?.getItem(MEMO_KEY) ?? "null");
    return value !== null && typeof value === "object" && !Array.isArray(value) ? value : {};
  } catch {
    return {};
  }
}

export function storedMemo(storage, key) {
  const memo = readAll(storage)[key];
  return typeof memo === "string" ? memo : "";
}

// Stores the memo of `key`; a blank memo removes its entry. A failed write
// is ignored: the field keeps the text.
export function storeMemo(storage, key, text) {
  const memos = readAll(storage);
  if (isBlank(text)) delete memos[key];
  else memos[key] = text;
  try {
    storage?.setItem(MEMO_KEY, JSON.stringify(memos));
  } catch {
    // Ignored as above.
  }
}

// Whether a save writes the companion X.txt: a memo with text, or one that
// is already linked to its file (so emptying it empties the file). A
// companion that could not be read is never written.
export function writesCompanion(text, { linked, readFailed }) {
  if (readFailed) return false;
  return !isBlank(text) || linked;
}

// The field after inserting "[m:ss] " at the selection, on a line of its own
// unless the caret is at the start or right after a line break.
export function insertStamp(value, selectionStart, selectionEnd, clock) {
  const before = value.slice(0, selectionStart);
  const after = value.slice(selectionEnd);
  const lead = before === "" || before.endsWith("\n") ? "" : "\n";
  const insertion = `${lead}[${clock}] `;
  return { value: before + insertion + after, caret: before.length + insertion.length };
}
