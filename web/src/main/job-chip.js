// The chip of a background job near the window's top left: a text, an
// optional progress track, an optional stop button.
import { translateText } from "../i18n/index.js";
import { requireElement } from "./dom.js";

let chip = null;
let chipText = null;
let chipFill = null;
let stopButton = null;
let stopHandler = null;

export function initJobChip() {
  chip = requireElement("#job-chip");
  chipText = requireElement("#job-chip-text");
  chipFill = requireElement("#job-chip-fill");
  stopButton = requireElement("#job-chip-stop");
  stopButton.addEventListener("click", () => {
    const handler = stopHandler;
    if (!handler) return;
    stopButton.disabled = true;
    chipText.textContent = translateText("中止しています…");
    handler();
  });
}

// percent: a number (shows the track, clamped to 0–100) or nothing;
// onStop: a handler (shows the stop button) or nothing.
export function showJobChip(text, percent, onStop) {
  chipText.textContent = text;
  const hasBar = typeof percent === "number" && !Number.isNaN(percent);
  chip.classList.toggle("has-bar", hasBar);
  if (hasBar) chipFill.style.width = `${Math.min(100, Math.max(0, percent))}%`;
  stopHandler = typeof onStop === "function" ? onStop : null;
  stopButton.hidden = stopHandler === null;
  stopButton.disabled = stopHandler === null;
  chip.hidden = false;
}

export function hideJobChip() {
  chip.hidden = true;
  stopHandler = null;
}
