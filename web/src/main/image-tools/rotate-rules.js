// Rotation by whole degrees clockwise, with flips: the angle's range, the
// size of the turned picture and the preview's scale.
export const ROTATE_PREVIEW_MAX_SIDE = 1400;

// round(a) brought into -180..180; anything not a finite number gives 0.
export function normalizeAngle(angle) {
  const value = Number(angle);
  if (!Number.isFinite(value)) return 0;
  let degrees = Math.round(value) % 360;
  if (degrees > 180) degrees -= 360;
  if (degrees < -180) degrees += 360;
  return degrees === 0 ? 0 : degrees;
}

// A whole-degree text typed into the number field, or null.
export function typedAngle(text) {
  const trimmed = String(text ?? "").trim();
  return /^-?\d+$/.test(trimmed) ? Number(trimmed) : null;
}

// The size of the output: the source's size turned by quarter turns, or the
// bounding box of the turned picture.
export function rotatedSize(width, height, angle) {
  if (angle % 90 === 0) return Math.abs(angle % 180) === 90 ? { width: height, height: width } : { width, height };
  const radians = (angle * Math.PI) / 180;
  const cos = Math.abs(Math.cos(radians));
  const sin = Math.abs(Math.sin(radians));
  return {
    width: Math.max(1, Math.ceil(width * cos + height * sin)),
    height: Math.max(1, Math.ceil(width * sin + height * cos)),
  };
}

export function previewScale(size) {
  return Math.min(1, ROTATE_PREVIEW_MAX_SIDE / Math.max(size.width, size.height));
}

export const rotationChanges = ({ angle, flipH, flipV }) => angle !== 0 || flipH || flipV;

// The name parts "rot<angle>", "fh", "fv" that are present, joined by "_".
export function rotationSuffix({ angle, flipH, flipV }) {
  return [angle !== 0 ? `rot${angle}` : "", flipH ? "fh" : "", flipV ? "fv" : ""].filter(Boolean).join("_");
}
