// The eight-row form of the seek bar: its rows, built once at start, the
// choice between it and the single row, the row labels, fills and thumbs,
// and the places of pins and loop segments in the rows.
import { requireElement } from "../dom.js";
import { openState } from "../open-state.js";
import { isMediaReady } from "../refresh-controls.js";
import { currentListeningMode } from "./listening-state.js";
import { finiteOrZero, isValidDuration } from "./playback-rules.js";
import { ROW_COUNT, loopSegments, rowFills, rowOf, rowStartTimes } from "./seek-rows.js";
import { formatTime } from "./time-format.js";
import { drawWaveformNextFrame, initWaveformView } from "./waveform-view.js";

let video = null;
let singleRow = null;
let multi = null;
let container = null;
const rows = [];

function element(tag, className) {
  const node = document.createElement(tag);
  node.className = className;
  return node;
}

function buildRow(index) {
  const row = element("div", "seek-multi-row");
  row.dataset.row = String(index);
  const label = element("span", "seek-multi-row-time");
  label.textContent = "0:00";
  const track = element("div", "seek-multi-track is-disabled");
  track.dataset.row = String(index);
  const wave = element("div", "seek-multi-wave");
  const canvas = document.createElement("canvas");
  wave.append(canvas);
  const fill = element("div", "seek-multi-fill");
  const loopLayer = element("div", "seek-multi-loop-layer");
  const markers = element("div", "seek-multi-markers");
  const thumb = element("div", "seek-multi-thumb");
  thumb.hidden = true;
  track.append(element("div", "seek-multi-rail"), wave, fill, loopLayer, markers, thumb);
  row.append(label, track);
  return { row, label, track, canvas, fill, loopLayer, markers, thumb };
}

export function initSeekRows() {
  video = requireElement("#video");
  singleRow = requireElement("#seek-single-row");
  multi = requireElement("#seek-multi");
  container = requireElement("#seek-multi-rows");
  for (let index = 0; index < ROW_COUNT; index += 1) {
    const parts = buildRow(index);
    rows.push(parts);
    container.append(parts.row);
  }
  initWaveformView(rows.map((parts) => parts.canvas), multiFormOn);
  new ResizeObserver(() => drawWaveformNextFrame()).observe(container);
}

export const rowsContainer = () => container;

// On while an audio file is open in study mode; videos use the single row.
export function multiFormOn() {
  return openState.open && openState.audio && currentListeningMode() === "study";
}

export function multiFormUsable() {
  return multiFormOn() && isMediaReady() && isValidDuration(video.duration);
}

export function refreshRowDisplay() {
  const duration = video.duration;
  rowStartTimes(duration).forEach((start, index) => {
    rows[index].label.textContent = formatTime(start);
  });
  if (!multiFormOn()) return;
  const position = finiteOrZero(video.currentTime);
  rowFills(position, duration).forEach(({ fill, thumb }, index) => {
    rows[index].fill.style.width = fill;
    rows[index].thumb.hidden = thumb === null;
    if (thumb !== null) rows[index].thumb.style.left = thumb;
  });
  const valid = isValidDuration(duration);
  container.setAttribute("aria-valuemax", valid ? String(Math.round(duration * 1000)) : "0");
  container.setAttribute("aria-valuenow", String(Math.round(position * 1000)));
  container.setAttribute("aria-valuetext", formatTime(position));
}

export function refreshSeekForm() {
  const on = multiFormOn();
  singleRow.hidden = on;
  multi.hidden = !on;
  document.body.classList.toggle("is-audio-seek", on);
  const usable = multiFormUsable();
  for (const { track } of rows) track.classList.toggle("is-disabled", !usable);
  container.tabIndex = usable ? 0 : -1;
  refreshRowDisplay();
  if (on) drawWaveformNextFrame();
}

// The tracks' rectangles, row 0 first, for seeking by pointer.
export function trackRects() {
  return rows.map(({ track }) => track.getBoundingClientRect());
}

// Puts a pin for time t into the markers layer of its row.
export function placeInRows(pin, t, duration) {
  const { row, ratio } = rowOf(t, duration);
  pin.style.left = `${ratio * 100}%`;
  rows[row].markers.append(pin);
}

export function clearRowMarkers() {
  for (const { markers } of rows) markers.replaceChildren();
}

export function clearRowLoops() {
  for (const { loopLayer, markers } of rows) {
    loopLayer.replaceChildren();
    for (const pin of markers.querySelectorAll(".loop-pin")) pin.remove();
  }
}

export function drawLoopSegments(lo, hi, duration) {
  for (const { row, left, width } of loopSegments(lo, hi, duration)) {
    const segment = element("div", "seek-multi-loop-segment");
    segment.style.left = left;
    segment.style.width = width;
    rows[row].loopLayer.append(segment);
  }
}
