// The startup size of the player windows: the stored preset or custom size,
// applied at page start (placing the window) and from the settings dialog
// (leaving it where it is).
import { translateText } from "../i18n/index.js";
import { inDesktopShell } from "../shell/core.js";
import { LogicalSize } from "../shell/dpi.js";
import { getCurrentWindow } from "../shell/window.js";
import { errorText } from "./error-text.js";
import { showFullscreenState } from "./fullscreen-indicator.js";
import { setStatus } from "./status-line.js";
import { readStoredPosition, restoreWindowPosition, saveWindowPosition } from "./window-position.js";
import {
  OLD_WINDOW_SIZE_KEY,
  WINDOW_SIZE_KEY,
  clampWindowSize,
  customSizeLabel as sizeLabel,
  parseWindowSize,
  windowSizeTarget,
} from "./window-size-rules.js";

function readItem(key) {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function readWindowSize() {
  return parseWindowSize(readItem(WINDOW_SIZE_KEY), readItem(OLD_WINDOW_SIZE_KEY));
}

export function storeWindowSize(setting) {
  try {
    localStorage.setItem(WINDOW_SIZE_KEY, JSON.stringify(setting));
  } catch {
    // Ignored: the size then lasts until the next start.
  }
}

export function customSizeLabel(width, height) {
  return sizeLabel(width, height, translateText);
}

// The present inner size in logical pixels, at least the minimum; null
// outside the shell or when the window cannot be asked.
export async function readCurrentWindowSize() {
  if (!inDesktopShell()) return null;
  try {
    const appWindow = getCurrentWindow();
    const [size, scale] = await Promise.all([appWindow.innerSize(), appWindow.scaleFactor()]);
    const logical = size.toLogical(scale);
    return clampWindowSize(logical.width, logical.height);
  } catch {
    return null;
  }
}

// placement: "restore" at start-up (saved position or centred), "keep" from Apply.
export async function applyWindowSize(setting, announce, placement) {
  // Read before the start-up's first position save can overwrite it.
  const storedPosition = placement === "restore" ? readStoredPosition() : null;
  const target = windowSizeTarget(setting, translateText);
  try {
    const appWindow = getCurrentWindow();
    if (await appWindow.isFullscreen()) {
      await appWindow.setFullscreen(false);
      showFullscreenState(false);
    }
    if (await appWindow.isMaximized()) await appWindow.unmaximize();
    await appWindow.setSize(new LogicalSize(target.width, target.height));
    if (placement === "restore" && !(await restoreWindowPosition(storedPosition))) {
      await appWindow.center();
    }
    await saveWindowPosition();
    if (announce) setStatus(translateText("ウィンドウサイズを {0} に変更しました", target.text), true);
  } catch (error) {
    setStatus(errorText(error, translateText("ウィンドウサイズを変更できませんでした")));
  }
}
