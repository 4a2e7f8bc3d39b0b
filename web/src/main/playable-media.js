// The hand-off of a file the web view cannot play to the back end, which
// prepares a playable copy; the copy then plays in its place. One request
// per opened path; answers of an older open are dropped by generation.
import { translateText } from "../i18n/index.js";
import { assetUrl, inDesktopShell, invoke, listen } from "../shell/core.js";
import { requireElement } from "./dom.js";
import { errorText } from "./error-text.js";
import { openState } from "./open-state.js";
import { playableProgressText } from "./progress-texts.js";
import { refreshControls } from "./refresh-controls.js";
import { clearStatus, setStatus } from "./status-line.js";

let video = null;

export function initPlayableMedia() {
  video = requireElement("#video");
}

// Empties the media element so that nothing stays loaded.
export function unloadMediaElement() {
  video.pause();
  video.removeAttribute("src");
  video.load();
}

// Forgets the hand-off of the file being left; a running conversion is
// cancelled in the back end.
export function cancelPlayableHandOff() {
  openState.conversionGeneration += 1;
  openState.conversionPath = null;
  if (openState.converting) {
    openState.converting = false;
    invoke("prepare_playable_media_cancel", {}).catch(() => {});
  }
}

// Whether the open path may be handed off: inside the shell, once per open.
export function handOffApplies() {
  const path = openState.currentPath;
  return inDesktopShell() && !!path && !openState.image && openState.conversionPath !== path;
}

// Starts the hand-off when it applies and answers whether it started.
export function preparePlayable() {
  if (!handOffApplies()) return false;
  const path = openState.currentPath;
  openState.conversionPath = path;
  const generation = ++openState.conversionGeneration;
  const audioOnly = openState.audio;
  // A resume point not applied yet wins over where the element got to: the
  // element starts a load a little past 0.
  const resumePoint =
    openState.pendingVideoResume ?? (!audioOnly && video.currentTime > 0 ? video.currentTime : null);

  unloadMediaElement();
  openState.converting = true;
  setStatus(translateText("この形式はそのままでは再生できないため、再生できる形式に変換しています…"));
  runConversion(path, audioOnly, generation, resumePoint);
  return true;
}

const stillCurrent = (generation, path) =>
  openState.conversionGeneration === generation && openState.currentPath === path;

async function runConversion(path, audioOnly, generation, resumePoint) {
  try {
    const playable = await invoke("prepare_playable_media", { path, audioOnly });
    if (!stillCurrent(generation, path)) return;
    openState.converting = false;
    await invoke("allow_video", { path: playable.path });
    if (!stillCurrent(generation, path)) return;
    openState.pendingVideoResume = audioOnly ? null : resumePoint;
    clearStatus();
    video.src = assetUrl(playable.path);
    video.load();
    video.play().catch(() => {});
  } catch (error) {
    if (openState.conversionGeneration !== generation) return;
    openState.converting = false;
    setStatus(errorText(error, translateText("このファイルは再生できませんでした。")));
  } finally {
    refreshControls();
  }
}

// Progress of the copy being made for the open path.
export function listenPlayableProgress() {
  return listen("playable-media://progress", ({ payload }) => {
    if (!openState.converting || payload?.path !== openState.conversionPath) return;
    setStatus(playableProgressText(payload, translateText));
  }).catch(() => {});
}
