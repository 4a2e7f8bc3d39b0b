// The waveform drawn in the eight rows: the peaks of the open audio file and
// their drawing on each row's canvas, in CSS pixels scaled by the device
// pixel ratio. A canvas is resized only when its pixel size changes.
import {
  DEFAULT_WAVE_HEIGHT,
  PEAKS_PER_ROW,
  canvasPixelSize,
  traceWave,
  wavePoints,
} from "./peaks.js";

let canvases = [];
let isFormOn = () => false;
let peaks = null;
let frameRequest = null;

// rowCanvases: one canvas per row, inside its wave element; formOn: whether
// the eight-row form is on.
export function initWaveformView(rowCanvases, formOn) {
  canvases = rowCanvases;
  isFormOn = formOn;
}

export function setPeaks(values) {
  peaks = values;
}

export function clearPeaks() {
  peaks = null;
  for (const canvas of canvases) canvas.getContext("2d")?.clearRect(0, 0, canvas.width, canvas.height);
}

function drawRow(canvas, rowIndex) {
  const wave = canvas.parentElement;
  const track = wave.parentElement;
  const width = Math.max(1, Math.floor(wave.clientWidth || track.clientWidth));
  const height = Math.max(1, Math.floor(wave.clientHeight || DEFAULT_WAVE_HEIGHT));
  const ratio = window.devicePixelRatio || 1;
  const size = canvasPixelSize(width, height, ratio);
  if (canvas.width !== size.width) canvas.width = size.width;
  if (canvas.height !== size.height) canvas.height = size.height;
  const context = canvas.getContext("2d");
  if (!context) return;
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  context.clearRect(0, 0, width, height);
  const from = rowIndex * PEAKS_PER_ROW;
  traceWave(context, wavePoints(peaks.slice(from, from + PEAKS_PER_ROW), width, height));
}

export function drawWaveform() {
  if (!isFormOn() || !peaks) return;
  canvases.forEach(drawRow);
}

// Drawing waits for the next display frame; requests in between merge.
export function drawWaveformNextFrame() {
  if (frameRequest !== null) return;
  frameRequest = requestAnimationFrame(() => {
    frameRequest = null;
    drawWaveform();
  });
}
