// The eight seek rows keep their full height while the sentence list above
// them still shows three sentences with it. In a window too short for that
// (how short depends on the width and the language, as the audio screen's
// upper rows wrap) the body gets `is-seek-compact`, whose slimmer rows give
// the list their difference in height.
import { requireElement } from "../dom.js";

const LINES_KEPT = 3;

let list = null;
let lineHeight = 0;

// Measured with the full rows, so the answer never depends on itself. A
// sentence's height is kept from the last list that had sentences.
function refit() {
  const body = document.body;
  body.classList.remove("is-seek-compact");
  const row = list.querySelector(".audio-transcript-row");
  if (row) lineHeight = row.getBoundingClientRect().height;
  const available = list.clientHeight;
  body.classList.toggle("is-seek-compact", available > 0 && available < LINES_KEPT * lineHeight);
}

export function initSeekRowsFit() {
  list = requireElement("#audio-transcript-list");
  // The list's height follows the window and the rows below it; its rows
  // come and go with the transcript.
  new ResizeObserver(refit).observe(list);
  new MutationObserver(refit).observe(list, { childList: true });
}
