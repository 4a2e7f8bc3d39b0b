// The rules of playback that need no page: the rate list, the A-B loop's
// steps, jumps, the seek input's value and reverse play's step.

// The selectable rates; 1 is normal speed and has no button.
export const RATES = [0.5, 0.67, 0.75, 0.8, 1, 1.2, 1.5, 2, 3, 4];

export const RATE_BUTTONS = [
  { id: "speed-05", rate: 0.5 },
  { id: "speed-067", rate: 0.67 },
  { id: "speed-075", rate: 0.75 },
  { id: "speed-08", rate: 0.8 },
  { id: "speed-12", rate: 1.2 },
  { id: "speed-15", rate: 1.5 },
  { id: "speed-2", rate: 2 },
  { id: "speed-3", rate: 3 },
  { id: "speed-4", rate: 4 },
];

export const SEEK_MAX = 1000;
const LOOP_MIN_LENGTH = 0.3;
// Times on the 0.1 s grid differ by binary fractions: 2.3 − 2 is 0.29999….
const GRID_TOLERANCE = 1e-9;
const LOOP_END_MARGIN = 0.03;

// A stored or requested rate as a member of the list (within 0.001), else 1.
export function snapRate(value) {
  if (typeof value !== "number" || !Number.isFinite(value)) return 1;
  return RATES.find((rate) => Math.abs(rate - value) <= 0.001) ?? 1;
}

// A rate button of value v toggles between v and normal speed.
export function rateAfterButton(currentRate, buttonRate) {
  return currentRate === buttonRate ? 1 : buttonRate;
}

export const roundToTenth = (t) => Math.round(t * 10) / 10;

export const isValidDuration = (duration) => Number.isFinite(duration) && duration > 0;

export const finiteOrZero = (value) => (Number.isFinite(value) ? value : 0);

export function isLoopActive(loopStart, loopEnd) {
  return loopStart !== null && loopEnd !== null && loopEnd > loopStart;
}

// What a press of the A-B button does at `position`:
//   {kind: "clear"}                       an active loop ends
//   {kind: "start", start}                A is set, B waits
//   {kind: "too-close"}                   B too near A; nothing changes
//   {kind: "loop", start, end, jump}      the loop runs; jump is A when the
//                                         position lies outside [A, B), else null
export function pressLoopPlan(loopStart, loopEnd, position) {
  const t = roundToTenth(finiteOrZero(position));
  if (isLoopActive(loopStart, loopEnd)) return { kind: "clear" };
  if (loopStart === null) return { kind: "start", start: t };
  if (Math.abs(t - loopStart) < LOOP_MIN_LENGTH - GRID_TOLERANCE) return { kind: "too-close" };
  const start = Math.min(loopStart, t);
  const end = Math.max(loopStart, t);
  const outside = position < start || position >= end;
  return { kind: "loop", start, end, jump: outside ? start : null };
}

export function loopEndReached(position, loopEnd) {
  return position >= loopEnd - LOOP_END_MARGIN;
}

// The target of a jump by delta seconds, capped at a valid duration.
export function seekByTarget(position, delta, duration) {
  const target = Math.max(0, finiteOrZero(position) + delta);
  return isValidDuration(duration) ? Math.min(target, duration) : target;
}

export function seekInputValue(position, duration) {
  return Math.round((position / duration) * SEEK_MAX);
}

// The fill of a range input as a CSS percentage.
export function rangeProgress(value, min, max) {
  const share = max > min ? ((value - min) / (max - min)) * 100 : 0;
  return `${Math.min(100, Math.max(0, share))}%`;
}

// One reverse step: the position after the time between two display frames
// at `rate`; {position, reachedStart}.
export function reverseStep(position, previousFrameMs, frameMs, rate) {
  const next = finiteOrZero(position) - ((frameMs - previousFrameMs) / 1000) * rate;
  return next <= 0 ? { position: 0, reachedStart: true } : { position: next, reachedStart: false };
}

// The right-hand label: the time remaining, without a sign.
export function remainingSeconds(position, duration) {
  if (!isValidDuration(duration)) return null;
  return Math.max(0, duration - finiteOrZero(position));
}

// Unmuting gives back the last non-zero volume, or full volume.
export function unmuteVolume(lastVolume) {
  return lastVolume > 0 ? lastVolume : 1;
}
