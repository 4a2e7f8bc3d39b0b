// The main window's outer position: saved while it moves (200 ms after the
// last move or resize, and when the page is hidden) and restored at the next
// start when it still lies on a monitor. The shell keeps the restored corner
// only where the whole window fits, and otherwise moves the window into the
// work area. Other player windows keep the position they were given and
// store nothing.
import { currentLabels } from "../shell/core.js";
import { PhysicalPosition } from "../shell/dpi.js";
import { availableMonitors, getCurrentWindow } from "../shell/window.js";
import { WINDOW_POSITION_KEY, isPositionOnScreen, parseWindowPosition } from "./window-position-rules.js";

const SAVE_DELAY_MS = 200;

const labels = currentLabels();
// Without an answer from the shell this counts as the main window.
const isMainWindow = labels ? labels.window === "main" : true;

let lastKnownPosition = null;
let saveTimer = null;

export function readStoredPosition() {
  try {
    return parseWindowPosition(localStorage.getItem(WINDOW_POSITION_KEY));
  } catch {
    return null;
  }
}

function storePosition(position) {
  try {
    localStorage.setItem(WINDOW_POSITION_KEY, JSON.stringify(position));
  } catch {
    // Skipped: the next start centres the window.
  }
}

async function monitorRects() {
  try {
    const monitors = await availableMonitors();
    return monitors.map((m) => ({
      x: m.position.x,
      y: m.position.y,
      width: m.size.width,
      height: m.size.height,
    }));
  } catch {
    return [];
  }
}

// True when the window needs no centring. `stored` is read by the caller
// before anything at start-up can save the current position over it.
export async function restoreWindowPosition(stored = readStoredPosition()) {
  if (!isMainWindow) return true;
  if (!stored) return false;
  if (!isPositionOnScreen(stored, await monitorRects())) return false;
  try {
    await getCurrentWindow().setPosition(new PhysicalPosition(stored.x, stored.y));
    return true;
  } catch {
    return false;
  }
}

export async function saveWindowPosition() {
  if (!isMainWindow) return;
  try {
    const appWindow = getCurrentWindow();
    if ((await appWindow.isMaximized()) || (await appWindow.isFullscreen())) return;
    const position = await appWindow.outerPosition();
    lastKnownPosition = { x: Math.round(position.x), y: Math.round(position.y) };
    storePosition(lastKnownPosition);
  } catch {
    // Skipped silently.
  }
}

export function noteWindowMoved(position) {
  lastKnownPosition = { x: Math.round(position.x), y: Math.round(position.y) };
}

export function scheduleWindowPositionSave() {
  clearTimeout(saveTimer);
  saveTimer = setTimeout(() => {
    saveTimer = null;
    saveWindowPosition();
  }, SAVE_DELAY_MS);
}

export function flushWindowPosition() {
  clearTimeout(saveTimer);
  saveTimer = null;
  if (lastKnownPosition && isMainWindow) storePosition(lastKnownPosition);
}

export function installPositionFlush() {
  window.addEventListener("pagehide", flushWindowPosition);
  window.addEventListener("beforeunload", flushWindowPosition);
}
