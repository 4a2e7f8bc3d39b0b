// The page's own title bar: keep on top (showing the window's real state),
// minimise, maximise or restore, close.
import { translateText } from "../i18n/index.js";
import { inDesktopShell, listen } from "../shell/core.js";
import { WINDOW_RESIZED, WINDOW_STATE, getCurrentWindow } from "../shell/window.js";
import { ui } from "./elements.js";
import { state } from "./page-state.js";

function setLabel(button, key) {
  const label = translateText(key);
  button.setAttribute("aria-label", label);
  button.title = label;
}

function showOnTop(onTop) {
  state.onTop = onTop;
  ui.pin.setAttribute("aria-pressed", String(onTop));
}

function showMaximized(maximized) {
  document.body.classList.toggle("is-window-maximized", maximized);
  setLabel(ui.maximize, maximized ? "元のサイズに戻す" : "最大化");
}

export async function refreshMaximized() {
  if (!inDesktopShell()) return;
  try {
    showMaximized(await getCurrentWindow().isMaximized());
  } catch {
    // Keeps the last known state.
  }
}

// The button shows what the window system reports, not the request: a
// refused request leaves it as it was.
async function flipOnTop() {
  try {
    await getCurrentWindow().setAlwaysOnTop(!state.onTop);
  } catch {
    // The state stays as reported.
  }
}

async function readOnTop() {
  try {
    showOnTop(await getCurrentWindow().isAlwaysOnTop());
  } catch {
    showOnTop(false);
  }
}

export function wireWindowFrame() {
  const appWindow = getCurrentWindow();
  setLabel(ui.pin, "最前面に表示");
  setLabel(ui.minimize, "最小化");
  setLabel(ui.close, "閉じる");
  ui.pin.addEventListener("click", flipOnTop);
  ui.minimize.addEventListener("click", () => appWindow.minimize().catch(() => {}));
  ui.close.addEventListener("click", () => appWindow.close().catch(() => {}));
  ui.maximize.addEventListener("click", async () => {
    try {
      await appWindow.toggleMaximize();
    } catch {
      return;
    }
    refreshMaximized();
  });
  if (!inDesktopShell()) return;
  listen(WINDOW_STATE, ({ payload }) => {
    showOnTop(payload?.alwaysOnTop === true);
    showMaximized(payload?.maximized === true);
  }).catch(() => {});
  listen(WINDOW_RESIZED, () => refreshMaximized()).catch(() => {});
  readOnTop();
}
