// Resume of the last position: a video's position and an audio file's
// session, saved while playing and when the file is left, and applied when
// the file is opened again and its metadata has arrived.
import { translateText } from "../../i18n/index.js";
import { requireElement } from "../dom.js";
import { openState } from "../open-state.js";
import { rebuildSampleOffer } from "../sample-offer.js";
import { setStatus } from "../status-line.js";
import { activeLoop, playback } from "./playback-state.js";
import {
  AUDIO_SESSION_KEY,
  VIDEO_POSITION_KEY,
  keepsVideoPosition,
  readSessionFrom,
  readVideoPositionFrom,
  resumeApplies,
  sessionToStore,
  storeWith,
} from "./resume-rules.js";
import { readStoredJson, writeStoredJson } from "./stored.js";

const PERIODIC_SAVE_MS = 2000;

export const resumeState = {
  // Set while a new open resets rate and loops, so that the reset does not
  // overwrite the stored session being restored.
  restoreGuard: false,
  pendingAudioResume: null,
  lastPeriodicSave: 0,
};

let video = null;
let empty = null;

export function initResume() {
  video = requireElement("#video");
  empty = requireElement("#empty");
}

export function readAudioSession(path) {
  return readSessionFrom(readStoredJson(AUDIO_SESSION_KEY), path);
}

export function readVideoPosition(path) {
  return readVideoPositionFrom(readStoredJson(VIDEO_POSITION_KEY), path);
}

export function forgetVideoPosition(path) {
  const store = readStoredJson(VIDEO_POSITION_KEY);
  const next = storeWith(store, path, undefined);
  if (Object.keys(next).length === Object.keys(store ?? {}).length) return;
  writeStoredJson(VIDEO_POSITION_KEY, next);
}

function storeVideoPosition(path, seconds) {
  writeStoredJson(VIDEO_POSITION_KEY, storeWith(readStoredJson(VIDEO_POSITION_KEY), path, seconds));
}

// The element's position and duration once it has a source and metadata.
function elementSnapshot() {
  if (!video.getAttribute("src") || video.readyState < HTMLMediaElement.HAVE_METADATA) return null;
  if (!Number.isFinite(video.currentTime)) return null;
  return { position: video.currentTime, duration: video.duration };
}

export function saveAudioSession() {
  const path = openState.currentPath;
  if (resumeState.restoreGuard || !path || !openState.audio) return;
  const store = readStoredJson(AUDIO_SESSION_KEY);
  const record = sessionToStore(readSessionFrom(store, path), elementSnapshot(), playback.rate, activeLoop());
  writeStoredJson(AUDIO_SESSION_KEY, storeWith(store, path, record));
  if (!empty.hidden) rebuildSampleOffer();
}

export function savePlaybackPosition() {
  if (openState.open && openState.audio) {
    saveAudioSession();
    return;
  }
  const path = openState.currentPath;
  if (!path || openState.image || openState.textStage) return;
  const snapshot = elementSnapshot();
  if (!snapshot) return;
  if (keepsVideoPosition(snapshot.position, snapshot.duration)) storeVideoPosition(path, snapshot.position);
  else forgetVideoPosition(path);
}

// At most once per 2 s of the page's clock, shared by all files.
export function periodicSave(now = performance.now()) {
  if (now - resumeState.lastPeriodicSave < PERIODIC_SAVE_MS) return;
  resumeState.lastPeriodicSave = now;
  savePlaybackPosition();
}

// At the end of a file: a video forgets its position, an audio file's
// session is saved (as heard to the end). Nothing while an A-B loop runs.
export function saveAtEnd() {
  if (activeLoop()) return;
  if (openState.audio) {
    saveAudioSession();
    return;
  }
  const path = openState.currentPath;
  if (path && !openState.image && !openState.textStage) forgetVideoPosition(path);
}

const isVideoOpen = () => openState.open && !openState.audio && !openState.image && !openState.textStage;

function announceResume() {
  setStatus(translateText("前回の位置から再生します"), true);
}

// On loadedmetadata: the pending video resume, then the pending audio resume.
export function applyPendingResume() {
  const videoTime = openState.pendingVideoResume;
  openState.pendingVideoResume = null;
  if (isVideoOpen() && resumeApplies(videoTime, video.duration, "video")) {
    video.currentTime = videoTime;
    announceResume();
  }
  const audioTime = resumeState.pendingAudioResume;
  resumeState.pendingAudioResume = null;
  if (openState.open && openState.audio && resumeApplies(audioTime, video.duration, "audio")) {
    video.currentTime = audioTime;
    announceResume();
  }
}
