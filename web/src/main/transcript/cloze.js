// The cloze form of a sentence: its words, with blanked words joined into
// one blank when only white space stands between them. Shared by the list
// and the review.
import { tokenizeWords } from "./words.js";

const ONLY_SPACE = /^\s*$/;

// [{kind: "text", text} | {kind: "word", text, index} |
//  {kind: "blank", text, indexes}] in order.
export function clozePieces(text, blanked) {
  const out = [];
  let open = null;
  let pending = null;
  for (const piece of tokenizeWords(text)) {
    if (piece.kind === "separator") {
      if (open && ONLY_SPACE.test(piece.text)) {
        pending = piece.text;
        continue;
      }
      open = null;
      if (pending !== null) out.push({ kind: "text", text: pending });
      pending = null;
      out.push({ kind: "text", text: piece.text });
      continue;
    }
    if (blanked.has(piece.index)) {
      if (open) {
        open.text += (pending ?? "") + piece.text;
        open.indexes.push(piece.index);
      } else {
        open = { kind: "blank", text: piece.text, indexes: [piece.index] };
        out.push(open);
      }
      pending = null;
      continue;
    }
    open = null;
    if (pending !== null) out.push({ kind: "text", text: pending });
    pending = null;
    out.push({ kind: "word", text: piece.text, index: piece.index });
  }
  if (pending !== null) out.push({ kind: "text", text: pending });
  return out;
}

// The word indexes a rendered word or blank stands for: data-words, else
// data-word.
export function spanWordIndexes(dataset) {
  const list = typeof dataset.words === "string" && dataset.words !== "" ? dataset.words.split(",") : [dataset.word];
  return list.map(Number).filter((index) => Number.isInteger(index) && index >= 0);
}
