// Making a picked colour transparent, and the bounds of the undo history.
export const TRANSPARENT_HISTORY_BYTES = 209715200;
export const TRANSPARENT_HISTORY_STEPS = 10;

// How many snapshots of this size the history keeps (always at least one).
export function historyLimit(snapshotBytes) {
  return Math.max(1, Math.min(TRANSPARENT_HISTORY_STEPS, Math.floor(TRANSPARENT_HISTORY_BYTES / snapshotBytes)));
}

// Drops the oldest entries until the history fits; the newest always stays.
export function trimHistory(history, snapshotBytes) {
  const limit = historyLimit(snapshotBytes);
  return history.length > limit ? history.slice(history.length - limit) : history;
}

export const toleranceOf = (slider) => Math.round(Number(slider) * 2.55);

// The pixel a press at image position (x, y) picks.
export function pickedPixel(x, y, width, height) {
  return { x: Math.max(0, Math.min(Math.floor(x), width - 1)), y: Math.max(0, Math.min(Math.floor(y), height - 1)) };
}

// Clears the alpha of every pixel of `data` (RGBA) whose red, green and blue
// each lie within `tolerance` of the pick; the colour channels stay.
export function clearMatchingPixels(data, pick, tolerance) {
  for (let i = 0; i < data.length; i += 4) {
    if (
      Math.abs(data[i] - pick.r) <= tolerance &&
      Math.abs(data[i + 1] - pick.g) <= tolerance &&
      Math.abs(data[i + 2] - pick.b) <= tolerance
    ) {
      data[i + 3] = 0;
    }
  }
  return data;
}
