// The playback-bar menu (listening mode, docked or overlaid bar, shortcut
// list) and the classes by which the bar floats over a playing video.
import { requireElement, requireElements } from "../dom.js";
import { openState } from "../open-state.js";
import { PLAYBACK_BAR_KEY, parsePlaybackBarMode, playbackBarClasses } from "./chrome-rules.js";
import { setListeningMode } from "./listening-mode.js";
import { currentListeningMode } from "./listening-state.js";
import { capturingAction, endCapture } from "./shortcuts.js";
import { readStoredText, writeStoredText } from "./stored.js";
import { toolbarEditing } from "./toolbar.js";

let video = null;
let button = null;
let overlay = null;
let barRadios = [];
let listenRadios = [];
let menuOpen = false;

export const playbackMenuOpen = () => menuOpen;

export function readPlaybackBarMode() {
  return parsePlaybackBarMode(readStoredText(PLAYBACK_BAR_KEY));
}

export function storePlaybackBarMode(mode) {
  writeStoredText(PLAYBACK_BAR_KEY, mode);
}

export function refreshPlaybackBarMode() {
  const { overlayVideo, pinned } = playbackBarClasses({
    mode: readPlaybackBarMode(),
    open: openState.open,
    audio: openState.audio,
    image: openState.image,
    textStage: openState.textStage,
    editing: toolbarEditing(),
    menuOpen,
    paused: video.paused,
    ended: video.ended,
  });
  document.body.classList.toggle("is-overlay-video", overlayVideo);
  document.body.classList.toggle("is-controls-pinned", pinned);
}

function check(radios, value) {
  for (const radio of radios) radio.checked = radio.value === value;
}

export function openPlaybackMenu() {
  check(barRadios, readPlaybackBarMode());
  check(listenRadios, currentListeningMode());
  menuOpen = true;
  overlay.hidden = false;
  button.setAttribute("aria-expanded", "true");
  refreshPlaybackBarMode();
}

export function closePlaybackMenu() {
  if (capturingAction() !== null) endCapture();
  if (!menuOpen) return;
  menuOpen = false;
  overlay.hidden = true;
  button.setAttribute("aria-expanded", "false");
  refreshPlaybackBarMode();
}

// The has-media state was applied: nothing playable open closes the menu.
export function onMediaPresence() {
  if (!openState.open || openState.image || openState.textStage) closePlaybackMenu();
  refreshPlaybackBarMode();
}

export function initPlaybackMenu() {
  video = requireElement("#video");
  button = requireElement("#controls-chrome-button");
  overlay = requireElement("#controls-chrome-overlay");
  barRadios = requireElements('input[name="controls-chrome"]');
  listenRadios = requireElements('input[name="audio-listen-mode"]');

  button.addEventListener("click", () => {
    if (menuOpen) closePlaybackMenu();
    else openPlaybackMenu();
  });
  overlay.addEventListener("click", (event) => {
    if (event.target === overlay) closePlaybackMenu();
  });
  document.addEventListener("pointerdown", (event) => {
    if (!menuOpen || button.contains(event.target) || overlay.contains(event.target)) return;
    closePlaybackMenu();
  });
  for (const radio of barRadios) {
    radio.addEventListener("change", () => {
      if (!radio.checked) return;
      storePlaybackBarMode(radio.value);
      refreshPlaybackBarMode();
    });
  }
  for (const radio of listenRadios) {
    radio.addEventListener("change", () => {
      if (radio.checked) setListeningMode(radio.value);
    });
  }
  // The stored mode shows in the radios from the start.
  check(barRadios, readPlaybackBarMode());
}
