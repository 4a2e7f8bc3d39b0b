// Shows whether the window is in full screen: the body class and the
// full-screen button's state and label.
import { translateText } from "../i18n/index.js";
import { requireElement } from "./dom.js";

let button = null;

export function initFullscreenIndicator() {
  button = requireElement("#fullscreen-button");
}

export function showFullscreenState(fullscreen) {
  document.body.classList.toggle("is-window-fullscreen", fullscreen);
  button.classList.toggle("is-fullscreen", fullscreen);
  const label = translateText(fullscreen ? "全画面を終了" : "全画面");
  button.setAttribute("aria-label", label);
  button.title = label;
}
