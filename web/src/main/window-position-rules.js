// The main window's saved outer position (physical pixels) and the test of
// whether it still lies on a monitor.

export const WINDOW_POSITION_KEY = "videoplayer.windowPosition.v1";

// How far inside the window's corner the on-screen test looks.
const CORNER_INSET = 24;

export function parseWindowPosition(text) {
  if (typeof text !== "string" || text === "") return null;
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!Number.isFinite(value?.x) || !Number.isFinite(value?.y)) return null;
  return { x: Math.round(value.x), y: Math.round(value.y) };
}

// `monitors`: [{x, y, width, height}] in physical pixels. With no monitor
// listed the position counts as on screen.
export function isPositionOnScreen(position, monitors) {
  if (!Array.isArray(monitors) || monitors.length === 0) return true;
  const px = position.x + CORNER_INSET;
  const py = position.y + CORNER_INSET;
  return monitors.some(
    (m) => m.x <= px && px < m.x + m.width && m.y <= py && py < m.y + m.height,
  );
}
