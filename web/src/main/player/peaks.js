// The waveform as 1024 peaks in 0..1, and its drawing: each of the eight rows
// draws its 128 peaks as a one-sided envelope standing on a base line.
export const PEAK_COUNT = 1024;
export const PEAKS_PER_ROW = 128;

const BASE_LINE_OFFSET = 3;
const AMPLITUDE_SHARE = 0.82;
const LEAST_PEAK = 0.03;
export const DEFAULT_WAVE_HEIGHT = 28;
const WAVE_FILL = "rgba(161, 161, 170, 0.45)";

// channels: one array of samples per channel, frameCount samples each.
export function reducePeaks(channels, frameCount, binCount = PEAK_COUNT) {
  const peaks = new Array(binCount).fill(0);
  if (frameCount === 0) return peaks;
  for (let bin = 0; bin < binCount; bin += 1) {
    const from = Math.floor((bin * frameCount) / binCount);
    const to = Math.min(frameCount, Math.floor(((bin + 1) * frameCount) / binCount));
    let peak = 0;
    for (const samples of channels) {
      for (let frame = from; frame < to; frame += 1) {
        const value = Math.abs(samples[frame]);
        if (value > peak) peak = value;
      }
    }
    peaks[bin] = peak;
  }
  const largest = Math.max(...peaks);
  if (largest > 0) {
    for (let bin = 0; bin < binCount; bin += 1) peaks[bin] = Math.min(1, peaks[bin] / largest);
  }
  return peaks;
}

// The canvas size in device pixels for a wave of w × h CSS pixels.
export function canvasPixelSize(width, height, pixelRatio) {
  return {
    width: Math.max(1, Math.floor(width * pixelRatio)),
    height: Math.max(1, Math.floor(height * pixelRatio)),
  };
}

// The points of one row's curve in CSS pixels, and its base line.
export function wavePoints(rowPeaks, width, height) {
  const baseLine = height - BASE_LINE_OFFSET;
  const amplitude = Math.max(2, height * AMPLITUDE_SHARE);
  const step = width / (PEAKS_PER_ROW - 1);
  const points = [];
  for (let k = 0; k < PEAKS_PER_ROW; k += 1) {
    const value = Number(rowPeaks[k]) || 0;
    points.push({ x: k * step, y: baseLine - Math.max(LEAST_PEAK, value) * amplitude });
  }
  return { points, baseLine };
}

// Traces the envelope on a 2-D context: up from the base line, a smooth
// curve through the midpoints, down to the base line, filled.
export function traceWave(context, { points, baseLine }) {
  const first = points[0];
  const last = points[points.length - 1];
  context.beginPath();
  context.moveTo(first.x, baseLine);
  context.lineTo(first.x, first.y);
  for (let k = 0; k < points.length - 1; k += 1) {
    const point = points[k];
    const next = points[k + 1];
    context.quadraticCurveTo(point.x, point.y, (point.x + next.x) / 2, (point.y + next.y) / 2);
  }
  context.quadraticCurveTo(last.x, last.y, last.x, last.y);
  context.lineTo(last.x, baseLine);
  context.closePath();
  context.fillStyle = WAVE_FILL;
  context.fill();
}
