// Where the transcript list is shown: in the audio stage for an audio file,
// or for a video in the study panel beside the picture, which the toolbar's
// transcript button switches on and off in the study listening mode. The
// header buttons, the sentence tools and the list section move into the
// panel while it is on and go back to their places when it goes off.
import { requireElement } from "../dom.js";
import { openState } from "../open-state.js";
import { currentListeningMode } from "../player/listening-state.js";

let stage = null;
let panel = null;
let panelHead = null;
let transcriptButton = null;
let studyPanelWanted = false;
let studyPanelOn = false;
// [element, its parent at page load, the node it stood before].
let movable = [];

export function initPlacement() {
  stage = requireElement("#stage");
  panel = requireElement("#video-study-panel");
  panelHead = requireElement("#video-study-head");
  transcriptButton = requireElement("#transcript-button");
  movable = ["#audio-transcript-actions", "#sentence-tools", "#audio-transcript"]
    .map((selector) => document.querySelector(selector))
    .filter((element) => element !== null)
    .map((element) => [element, element.parentNode, element.nextSibling]);
}

function videoInStudyMode() {
  return openState.open && !openState.audio && !openState.image && currentListeningMode() === "study";
}

// The list has rows to show: an audio file, or the video study panel on.
export function listIsShown() {
  return (openState.open && openState.audio) || studyPanelOn;
}

export function studyPanelShown() {
  return studyPanelOn;
}

export function toggleStudyPanel() {
  studyPanelWanted = !studyPanelWanted;
}

export function videoStudyApplies() {
  return videoInStudyMode();
}

// Brings the panel in line with the open file and the listening mode;
// answers whether it switched.
export function applyStudyPanel() {
  const on = studyPanelWanted && videoInStudyMode();
  transcriptButton.classList.toggle("is-active", on);
  if (on === studyPanelOn) return false;
  studyPanelOn = on;
  panel.hidden = !on;
  stage.classList.toggle("has-video-study", on);
  if (on) {
    for (const [element] of movable) (element.id === "audio-transcript" ? panel : panelHead).append(element);
  } else {
    // Last first, so that each one's neighbour at page load is back already.
    for (const [element, parent, before] of [...movable].reverse()) {
      parent.insertBefore(element, before?.parentNode === parent ? before : null);
    }
  }
  return true;
}
