// Snapping trim times to the keyframes of the open file. `keyframes` is
// ascending; times are the exact keyframe times (the cut starts on them),
// and only their display is rounded.
export const KEYFRAME_TOLERANCE = 0.0005;

// The last keyframe at or before t; the first when none is; 0 without any.
export function snapTrimStart(keyframes, t) {
  if (keyframes.length === 0) return 0;
  let found = null;
  for (const k of keyframes) if (k <= t + KEYFRAME_TOLERANCE) found = k;
  return found ?? keyframes[0];
}

// The first keyframe after `start`, or null.
export function keyframeAfter(keyframes, start) {
  return keyframes.find((k) => k > start + KEYFRAME_TOLERANCE) ?? null;
}

// The last keyframe before `end`, or null.
export function keyframeBefore(keyframes, end) {
  let found = null;
  for (const k of keyframes) if (k < end - KEYFRAME_TOLERANCE) found = k;
  return found;
}

// The first keyframe at or after t (the last when none is, t without any);
// one that is not after `start` gives way to the first keyframe after it.
export function snapTrimEnd(keyframes, t, start) {
  let end = keyframes.find((k) => k >= t - KEYFRAME_TOLERANCE) ?? keyframes.at(-1) ?? t;
  if (end <= start) end = keyframeAfter(keyframes, start) ?? end;
  return end;
}

// The start pin dragged to t: snapped, and kept before the end. null when
// it cannot move there.
export function draggedStart(keyframes, t, end) {
  const start = snapTrimStart(keyframes, t);
  if (end === null || start < end) return start;
  const before = keyframeBefore(keyframes, end);
  return before !== null && before < end ? before : null;
}

// The end pin dragged to t: snapped, and kept after the start.
export function draggedEnd(keyframes, t, start) {
  const end = snapTrimEnd(keyframes, t, start ?? 0);
  if (start === null || end > start) return end;
  const after = keyframeAfter(keyframes, start);
  return after !== null && after > start ? after : null;
}

export const trimRangeComplete = (start, end) => start !== null && end !== null && end > start;

// The time of a pointer at clientX over a layer {left, width}.
export function pointerTime(clientX, layer, duration) {
  if (!Number.isFinite(duration) || duration <= 0 || !(layer.width > 0)) return 0;
  const share = Math.min(1, Math.max(0, (clientX - layer.left) / layer.width));
  return share * duration;
}
