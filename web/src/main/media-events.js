// The media element's events that belong to opening a file: the hand-off of
// a picture the web view cannot decode, the failure message, and the common
// refresh. Other page parts listen to the element for their own work.
import { translateText } from "../i18n/index.js";
import { requireElement } from "./dom.js";
import { isVideoName } from "./media-kinds.js";
import { openState } from "./open-state.js";
import { runPageHooks } from "./page-hooks.js";
import { handOffApplies, preparePlayable } from "./playable-media.js";
import { refreshControls } from "./refresh-controls.js";
import { setStatus } from "./status-line.js";

// The web view may announce the metadata a moment before the picture's size
// (on a busy machine above all). A video without a width waits this long for
// its size before it counts as one whose picture cannot be decoded.
const PICTURE_SIZE_WAIT_MS = 1500;

let video = null;
// Ends the wait for the picture's size of the present load, if one runs.
let endPictureWait = () => {};

// A video opened by a path whose metadata reports no picture.
function hasUndecodablePicture() {
  const path = openState.currentPath;
  return !openState.audio && !openState.image && !!path && isVideoName(path) && video.videoWidth === 0;
}

function metadataArrived() {
  if (hasUndecodablePicture() && preparePlayable()) return;
  runPageHooks("metadata-loaded");
  refreshControls();
}

// Decides once the picture has a size, or once the wait is over without one;
// a newer load of the element drops the decision.
function waitForPictureSize() {
  const source = video.getAttribute("src");
  const decide = () => {
    endPictureWait();
    if (video.getAttribute("src") === source) metadataArrived();
  };
  const sized = () => {
    if (video.videoWidth > 0) decide();
  };
  const timer = setTimeout(decide, PICTURE_SIZE_WAIT_MS);
  video.addEventListener("resize", sized);
  endPictureWait = () => {
    clearTimeout(timer);
    video.removeEventListener("resize", sized);
    endPictureWait = () => {};
  };
}

export function initMediaEvents() {
  video = requireElement("#video");
  video.volume = 1;

  video.addEventListener("loadedmetadata", () => {
    endPictureWait();
    if (hasUndecodablePicture() && handOffApplies()) waitForPictureSize();
    else metadataArrived();
  });
  video.addEventListener("emptied", () => endPictureWait());
  video.addEventListener("error", () => {
    if (!video.getAttribute("src")) return;
    if (!preparePlayable()) setStatus(translateText("このファイルは再生できませんでした。"));
    refreshControls();
  });
  for (const event of ["durationchange", "play", "pause", "ended", "emptied"]) {
    video.addEventListener(event, refreshControls);
  }
}
