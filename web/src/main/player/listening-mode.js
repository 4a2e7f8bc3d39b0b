// The listening mode's effect on the page: the radio group, the panels of
// the audio stage that only study mode shows, and the seek-bar form.
import { requireElements } from "../dom.js";
import { refreshControls } from "../refresh-controls.js";
import { currentListeningMode, storeListeningMode } from "./listening-state.js";
import { refreshSeekForm } from "./seek-rows-view.js";

let radios = [];
// Panels of the audio stage; the parts that provide them may not be on the page.
let panels = null;
let studyOnly = [];
let stageTop = null;

export function initListeningMode() {
  radios = requireElements('input[name="audio-listen-mode"]');
  panels = document.querySelector(".audio-stage-panels");
  studyOnly = [".audio-memo", "#audio-transcript", "#audio-transcript-actions", "#sentence-tools"]
    .map((selector) => document.querySelector(selector))
    .filter((element) => element !== null);
  stageTop = document.querySelector(".audio-stage-top");
}

export function applyListeningPanels() {
  const mode = currentListeningMode();
  const normal = mode === "normal";
  for (const radio of radios) radio.checked = radio.value === mode;
  panels?.classList.toggle("is-normal-mode", normal);
  for (const element of studyOnly) element.hidden = normal;
  stageTop?.classList.toggle("has-sentence-tools", !normal);
}

export function setListeningMode(mode) {
  if (mode !== "normal" && mode !== "study") return;
  if (mode === currentListeningMode()) {
    applyListeningPanels();
    return;
  }
  storeListeningMode(mode);
  applyListeningPanels();
  refreshSeekForm();
  // The video study panel and the layout follow the mode.
  refreshControls();
}
