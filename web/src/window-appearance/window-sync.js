// Shows an appearance on the page (root attribute and glass class) and on
// the window (its theme, its effects and the title bar's colours).
import { invoke } from "../shell/core.js";
import { getCurrentWindow } from "../shell/window.js";

export function setPageAppearance(theme, glass) {
  const root = document.documentElement;
  root.dataset.theme = theme;
  root.classList.toggle("is-glass", glass);
}

// Window calls run in order; the first failure ends them, silently.
export async function syncWindowAppearance(theme, glass, clearEffects) {
  try {
    const appWindow = getCurrentWindow();
    await appWindow.setTheme(theme);
    if (clearEffects) await appWindow.clearEffects();
    await invoke("sync_titlebar_color_command", { theme, glass });
  } catch {
    // The page keeps its look; the window frame stays as it was.
  }
}
