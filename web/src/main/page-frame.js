// Inside the shell the page draws its own window frame and starts on the
// file browser; outside it shows the open-or-drop screen.
import { inDesktopShell } from "../shell/core.js";
import { requireElement } from "./dom.js";

export function applyPageFrame() {
  const fallback = requireElement("#empty-fallback");
  const fileBrowser = requireElement("#file-browser");
  const inShell = inDesktopShell();
  document.body.classList.toggle("has-file-browser", inShell);
  fallback.hidden = inShell;
  fileBrowser.hidden = !inShell;
}

export function markMacos() {
  if (inDesktopShell() && navigator.userAgent.includes("Mac")) {
    document.body.classList.add("is-macos");
  }
}

// The page never scrolls: a scroll of the window is undone.
export function keepPageUnscrolled() {
  window.addEventListener("scroll", () => {
    window.scrollTo(0, 0);
    document.documentElement.scrollTop = 0;
    document.body.scrollTop = 0;
  });
}
