// Seeking on the eight-row bar: a press on a row's track seeks there, and a
// drag past a row's end continues on the next (or previous) row. Pins in the
// rows handle their own presses.
import { requireElement } from "../dom.js";
import { playback } from "./playback-state.js";
import { refreshTimeDisplay } from "./playback.js";
import { timeAtPointer } from "./seek-rows.js";
import { multiFormUsable, rowsContainer, trackRects } from "./seek-rows-view.js";

let video = null;

function seekToPointer(x, y) {
  const tracks = trackRects();
  const time = timeAtPointer(x, y, tracks, tracks[0].width, video.duration);
  if (time === null) return;
  video.currentTime = time;
  refreshTimeDisplay();
  // The user moved the position, as an input event of the single row's
  // range says (study time counts it as a study action).
  rowsContainer().dispatchEvent(new Event("input"));
}

function endRowsSeek(event) {
  if (event.pointerId !== playback.rowsPointerId) return;
  const container = rowsContainer();
  if (container.hasPointerCapture(event.pointerId)) container.releasePointerCapture(event.pointerId);
  playback.rowsPointerId = null;
  playback.seeking = false;
}

export function initSeekRowsInput() {
  video = requireElement("#video");
  const container = rowsContainer();
  container.addEventListener("pointerdown", (event) => {
    if (event.button !== 0 || !multiFormUsable()) return;
    if (event.target.closest(".marker-pin, .loop-pin, .trim-pin")) return;
    if (!event.target.closest(".seek-multi-track")) return;
    event.preventDefault();
    playback.seeking = true;
    playback.rowsPointerId = event.pointerId;
    container.setPointerCapture(event.pointerId);
    seekToPointer(event.clientX, event.clientY);
  });
  container.addEventListener("pointermove", (event) => {
    if (event.pointerId === playback.rowsPointerId) seekToPointer(event.clientX, event.clientY);
  });
  container.addEventListener("pointerup", endRowsSeek);
  container.addEventListener("pointercancel", endRowsSeek);
}
