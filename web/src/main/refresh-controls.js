// The common refresh of views and controls, run after every change of the
// open file, of its playing state and of the jobs that limit the controls.
import { inDesktopShell } from "../shell/core.js";
import { controlStates, defaultControlFacts } from "./control-rules.js";
import { requireElement, requireElements } from "./dom.js";
import { samePath } from "./media-kinds.js";
import { openState } from "./open-state.js";
import { runPageHooks } from "./page-hooks.js";

let video = null;
let empty = null;
let audioStage = null;
let imageStage = null;
let toolbarButtons = [];

export function initRefreshControls() {
  video = requireElement("#video");
  empty = requireElement("#empty");
  audioStage = requireElement("#audio-stage");
  imageStage = requireElement("#image-stage");
  toolbarButtons = requireElements("[data-toolbar-id]");
}

// The media element has its metadata and no error.
export function isMediaReady() {
  return !!video && video.readyState >= HTMLMediaElement.HAVE_METADATA && !video.error;
}

// has-media while a file is open; the playback-bar mode follows.
export function refreshMediaPresence() {
  document.body.classList.toggle("has-media", openState.open);
  runPageHooks("media-presence");
}

function currentFacts() {
  const facts = {
    ...defaultControlFacts(),
    ready: isMediaReady(),
    open: openState.open,
    audio: openState.audio,
    image: openState.image,
    inShell: inDesktopShell(),
    currentPath: openState.currentPath,
  };
  runPageHooks("control-facts", facts);
  return facts;
}

function applyToolbarStates(disabledActions) {
  for (const button of toolbarButtons) {
    if (disabledActions === null) {
      button.disabled = false;
      continue;
    }
    const disabled = disabledActions[button.dataset.toolbarId];
    if (disabled !== undefined) button.disabled = disabled;
  }
}

export function refreshControls() {
  if (!video) return;
  const facts = currentFacts();
  const states = controlStates(facts, samePath);
  applyToolbarStates(states.disabledActions);

  empty.hidden = openState.open;
  audioStage.hidden = !(openState.open && openState.audio);
  imageStage.hidden = !(openState.open && openState.image);

  runPageHooks("refresh-layout", facts, states);
  refreshMediaPresence();
  runPageHooks("refresh", facts, states);
}
