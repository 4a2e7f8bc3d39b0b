// The geometry of the eight-row seek bar: which row a time lies in, the row
// labels and fills, the row under a pointer and the loop range cut into rows.
import { finiteOrZero, isValidDuration } from "./playback-rules.js";

export const ROW_COUNT = 8;

export function rowOf(t, duration) {
  if (!isValidDuration(duration)) return { row: 0, ratio: 0 };
  const span = duration / ROW_COUNT;
  const clamped = Math.min(duration, Math.max(0, t));
  const row = Math.min(ROW_COUNT - 1, Math.floor(clamped / span));
  const ratio = Math.min(1, Math.max(0, (clamped - row * span) / span));
  return { row, ratio };
}

// Start time of each row; 0 for every row without a valid duration.
export function rowStartTimes(duration) {
  const span = isValidDuration(duration) ? duration / ROW_COUNT : 0;
  return Array.from({ length: ROW_COUNT }, (_, row) => row * span);
}

// For each row: its fill width and where its thumb shows (null: hidden).
export function rowFills(position, duration) {
  if (!isValidDuration(duration)) {
    return Array.from({ length: ROW_COUNT }, () => ({ fill: "0%", thumb: null }));
  }
  const { row, ratio } = rowOf(finiteOrZero(position), duration);
  return Array.from({ length: ROW_COUNT }, (_, index) => {
    if (index < row) return { fill: "100%", thumb: null };
    if (index > row) return { fill: "0%", thumb: null };
    return { fill: `${ratio * 100}%`, thumb: `${ratio * 100}%` };
  });
}

// The row whose track is under y. tracks: [{top, bottom}] for rows 0..7.
export function rowAtY(y, tracks) {
  const last = tracks.length - 1;
  if (y <= tracks[0].top) return 0;
  if (y >= tracks[last].bottom) return last;
  const inside = tracks.findIndex((track) => track.top <= y && y <= track.bottom);
  if (inside >= 0) return inside;
  // In a gap: the nearest centre, the first on a tie.
  let best = 0;
  let bestDistance = Infinity;
  tracks.forEach((track, index) => {
    const distance = Math.abs((track.top + track.bottom) / 2 - y);
    if (distance < bestDistance) {
      best = index;
      bestDistance = distance;
    }
  });
  return best;
}

// The time under a pointer at (x, y); null when the rows have no width.
// tracks: [{left, top, bottom}] for rows 0..7, width: the width of row 0.
// A drag past a row's right end continues on the next row, past its left
// end on the previous one.
export function timeAtPointer(x, y, tracks, width, duration) {
  if (!(width > 0)) return null;
  let row = rowAtY(y, tracks);
  let share = (x - tracks[row].left) / width;
  while (share > 1 && row < ROW_COUNT - 1) {
    share -= 1;
    row += 1;
  }
  while (share < 0 && row > 0) {
    share += 1;
    row -= 1;
  }
  share = Math.min(1, Math.max(0, share));
  return Math.min(duration, Math.max(0, ((row + share) * duration) / ROW_COUNT));
}

// The A-B range [lo, hi] as one segment per row it touches.
export function loopSegments(lo, hi, duration) {
  if (!isValidDuration(duration)) return [];
  const span = duration / ROW_COUNT;
  const segments = [];
  for (let row = 0; row < ROW_COUNT; row += 1) {
    const start = row * span;
    const from = Math.max(lo, start);
    const to = Math.min(hi, start + span);
    if (to > from) {
      segments.push({ row, left: `${((from - start) / span) * 100}%`, width: `${((to - from) / span) * 100}%` });
    }
  }
  return segments;
}
