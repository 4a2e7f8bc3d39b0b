// The media element's events that belong to opening a file: the hand-off of
// a picture the web view cannot decode, the failure message, and the common
// refresh. Other page parts listen to the element for their own work.
import { translateText } from "../i18n/index.js";
import { requireElement } from "./dom.js";
import { isVideoName } from "./media-kinds.js";
import { openState } from "./open-state.js";
import { runPageHooks } from "./page-hooks.js";
import { preparePlayable } from "./playable-media.js";
import { refreshControls } from "./refresh-controls.js";
import { setStatus } from "./status-line.js";

let video = null;

// A video opened by a path whose metadata reports no picture.
function hasUndecodablePicture() {
  const path = openState.currentPath;
  return !openState.audio && !openState.image && !!path && isVideoName(path) && video.videoWidth === 0;
}

export function initMediaEvents() {
  video = requireElement("#video");
  video.volume = 1;

  video.addEventListener("loadedmetadata", () => {
    if (hasUndecodablePicture() && preparePlayable()) return;
    runPageHooks("metadata-loaded");
    refreshControls();
  });
  video.addEventListener("error", () => {
    if (!video.getAttribute("src")) return;
    if (!preparePlayable()) setStatus(translateText("このファイルは再生できませんでした。"));
    refreshControls();
  });
  for (const event of ["durationchange", "play", "pause", "ended", "emptied"]) {
    video.addEventListener(event, refreshControls);
  }
}
