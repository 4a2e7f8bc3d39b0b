// The eight seek rows keep their full height while the sentence list above
// them still shows three sentences with it. In a window too short for that
// (how short depends on the width and the language, as the audio screen's
// upper rows wrap) the body gets `is-seek-compact`, whose slimmer rows give
// the list their difference in height.
import { requireElement } from "../dom.js";

const LINES_KEPT = 3;

let list = null;
let lineHeight = 0;

// Whether the rows go slim. A list that is not rendered (another screen or
// listening mode) has no height to give; a rendered list squeezed to 0 px by
// the full rows is the shortest window of all and needs the slim rows most.
export function wantsCompactRows(rendered, available, sentenceHeight) {
  return rendered && available < LINES_KEPT * sentenceHeight;
}

// Measured with the full rows, so the answer never depends on itself. A
// sentence's height is kept from the last list that had sentences.
function refit() {
  const body = document.body;
  body.classList.remove("is-seek-compact");
  const row = list.querySelector(".audio-transcript-row");
  if (row) lineHeight = row.getBoundingClientRect().height;
  const rendered = list.getClientRects().length > 0;
  body.classList.toggle("is-seek-compact", wantsCompactRows(rendered, list.clientHeight, lineHeight));
}

export function initSeekRowsFit() {
  list = requireElement("#audio-transcript-list");
  // The list's height follows the window and the rows below it; its rows
  // come and go with the transcript.
  new ResizeObserver(refit).observe(list);
  new MutationObserver(refit).observe(list, { childList: true });
}
