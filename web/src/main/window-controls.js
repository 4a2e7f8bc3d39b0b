// The page's own window buttons and the tracking of the window's state:
// maximized, full screen, resized and moved.
import { translateText } from "../i18n/index.js";
import { getCurrentWindow } from "../shell/window.js";
import { requireElement } from "./dom.js";
import { showFullscreenState } from "./fullscreen-indicator.js";
import { runPageHooks } from "./page-hooks.js";
import { noteWindowMoved, saveWindowPosition, scheduleWindowPositionSave } from "./window-position.js";

let minimizeButton = null;
let maximizeButton = null;
let closeButton = null;

export function initWindowControls() {
  minimizeButton = requireElement("#window-minimize");
  maximizeButton = requireElement("#window-maximize");
  closeButton = requireElement("#window-close");
}

function setLabel(button, key) {
  const label = translateText(key);
  button.setAttribute("aria-label", label);
  button.title = label;
}

export async function refreshMaximizeButton() {
  let maximized = false;
  try {
    maximized = await getCurrentWindow().isMaximized();
  } catch {
    return;
  }
  document.body.classList.toggle("is-window-maximized", maximized);
  setLabel(maximizeButton, maximized ? "元のサイズに戻す" : "最大化");
}

export function wireWindowControls() {
  const appWindow = getCurrentWindow();
  setLabel(minimizeButton, "最小化");
  setLabel(closeButton, "閉じる");
  minimizeButton.addEventListener("click", () => appWindow.minimize().catch(() => {}));
  closeButton.addEventListener("click", () => appWindow.close().catch(() => {}));
  maximizeButton.addEventListener("click", async () => {
    try {
      await appWindow.toggleMaximize();
    } catch {
      return;
    }
    refreshMaximizeButton();
  });
}

async function refreshFullscreenState() {
  try {
    showFullscreenState(await getCurrentWindow().isFullscreen());
  } catch {
    // Keeps the last known state.
  }
}

export async function watchWindowState() {
  const appWindow = getCurrentWindow();
  await refreshFullscreenState();
  refreshMaximizeButton();
  saveWindowPosition();
  appWindow
    .onResized(() => {
      refreshFullscreenState();
      refreshMaximizeButton();
      runPageHooks("refit-video");
      scheduleWindowPositionSave();
    })
    .catch(() => {});
  appWindow
    .onMoved(({ payload }) => {
      noteWindowMoved(payload);
      runPageHooks("refit-video");
      scheduleWindowPositionSave();
    })
    .catch(() => {});
}
