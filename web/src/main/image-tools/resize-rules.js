// The target size of a resize that keeps the aspect ratio.
export const RESIZE_MAX_SIDE = 16384;

// {width, height} for the axis ("width" or "height") and the field's value,
// or null when there is none.
export function resizeTarget(source, axis, value) {
  const v = typeof value === "string" && value.trim() === "" ? NaN : Number(value);
  if (!Number.isFinite(v)) return null;
  const n = Math.floor(v);
  if (n < 1 || n > RESIZE_MAX_SIDE) return null;
  const target =
    axis === "height"
      ? { width: Math.max(1, Math.round((source.width * n) / source.height)), height: n }
      : { width: n, height: Math.max(1, Math.round((source.height * n) / source.width)) };
  return target.width > RESIZE_MAX_SIDE || target.height > RESIZE_MAX_SIDE ? null : target;
}

// The field's value after the axis changed: not a number or below 1 gives
// the source's side of that axis, above the limit gives the limit.
export function valueForAxis(source, axis, text) {
  const v = typeof text === "string" && text.trim() === "" ? NaN : Number(text);
  if (!Number.isFinite(v) || v < 1) return String(axis === "height" ? source.height : source.width);
  if (v > RESIZE_MAX_SIDE) return String(RESIZE_MAX_SIDE);
  return String(text);
}
