// Study time of this player window: the one-second tick that counts listening
// to an audio file into the shared study stores, the marks of interaction,
// study actions and pauses, and the counting dot on the goal tab. Videos are
// never counted here.
import { translateText } from "../../i18n/index.js";
import {
  createStudyRecorder,
  is_study_counting,
  reportStudyWriteFailuresWith,
  study_date_key,
  studyFileOf,
  tickSeconds,
  watchStudyStore,
} from "../../study-time/index.js";
import { laterServices } from "../browser/index.js";
import { requireElement } from "../dom.js";
import { isAudioName } from "../media-kinds.js";
import { openState } from "../open-state.js";
import { addPageHook } from "../page-hooks.js";
import { playback } from "../player/playback-state.js";
import { setStatus } from "../status-line.js";
import { studyWriteFailureText } from "./write-failure.js";

const TICK_MS = 1000;

const state = {
  lastInteractionAt: 0,
  lastStudyActionAt: 0,
  pausedAt: 0,
  previousTick: 0,
  timer: null,
  counting: false,
  wasReversing: false,
};

// In-memory copies for the goal display and the reports, with the seconds
// this window has counted (each is written as it is counted).
export const studyObjects = { seconds: {}, files: {} };
const listeners = [];
const recorder = createStudyRecorder();

let video = null;
let goalButton = null;
let title = null;

const audioLoaded = () => openState.open && openState.audio;

// Calls `listener(studyObjects, change)` after each counted second and each
// change by another window. `change.onlyDay` names the one day a counted
// second changed; it is null when any day may have changed.
export function onStudyObjectsChanged(listener) {
  listeners.push(listener);
}

function publish(onlyDay = null) {
  for (const listener of listeners) listener(studyObjects, { onlyDay });
}

export function reloadStudyObjects() {
  const objects = recorder.reload();
  studyObjects.seconds = objects.seconds;
  studyObjects.files = objects.files;
}

export function isCountingNow() {
  return state.counting;
}

export function markStudyInteraction() {
  if (audioLoaded()) state.lastInteractionAt = Date.now();
}

export function markStudyAction() {
  if (!audioLoaded()) return;
  const now = Date.now();
  state.lastInteractionAt = now;
  state.lastStudyActionAt = now;
}

export function markStudyPause() {
  if (!audioLoaded()) return;
  const now = Date.now();
  if (now - state.lastInteractionAt < 1_200_000) state.pausedAt = now;
}

function showCounting(counting) {
  if (counting === state.counting) return;
  state.counting = counting;
  goalButton.classList.toggle("is-counting", counting);
  goalButton.title = translateText(counting ? "目標学習時間（学習時間を記録中）" : "目標学習時間");
}

function isPlaying() {
  return playback.reversing || (!video.paused && !video.ended);
}

async function tick() {
  const now = Date.now();
  if (state.previousTick === 0) {
    state.previousTick = now;
    return;
  }
  const elapsed = (now - state.previousTick) / 1000;
  state.previousTick = now;
  // Reverse playback has no element events: each of its frames is input,
  // and its end without resuming is a pause.
  if (playback.reversing) state.lastInteractionAt = now;
  else if (state.wasReversing && video.paused) markStudyPause();
  state.wasReversing = playback.reversing;

  const counting = is_study_counting({
    playing: isPlaying(),
    visible: document.visibilityState !== "hidden",
    lastInteractionAt: state.lastInteractionAt,
    lastStudyActionAt: state.lastStudyActionAt,
    pausedAt: state.pausedAt,
    now,
  });
  showCounting(counting);
  const seconds = tickSeconds(elapsed, counting);
  if (seconds === 0) return;
  const file = studyFileOf(openState.currentPath, title.textContent, isAudioName);
  const day = study_date_key(now);
  const objects = await recorder.add(day, seconds, file);
  studyObjects.seconds = objects.seconds;
  studyObjects.files = objects.files;
  publish(day);
}

// Runs exactly while an audio file is loaded.
function followOpenFile() {
  if (audioLoaded() && state.timer === null) {
    state.previousTick = Date.now();
    state.timer = setInterval(tick, TICK_MS);
  } else if (!audioLoaded() && state.timer !== null) {
    const lastTick = tick();
    clearInterval(state.timer);
    state.timer = null;
    state.previousTick = 0;
    // The indicator goes off once the last seconds are stored.
    lastTick.finally(() => {
      if (state.timer !== null) return;
      reloadStudyObjects();
      showCounting(false);
      publish();
    });
  }
}

export function initStudyCounting() {
  video = requireElement("#video");
  goalButton = requireElement("#audio-goal-button");
  title = requireElement("#filename");
  reloadStudyObjects();

  // Seen before the page's own handlers.
  window.addEventListener("pointerdown", markStudyInteraction, true);
  window.addEventListener("keydown", markStudyInteraction, true);
  video.addEventListener("play", () => {
    markStudyInteraction();
    followOpenFile();
  });
  video.addEventListener("pause", () => {
    if (!playback.reversing) markStudyPause();
  });
  // Moving the position with the seek bar, in its single-row or eight-row form.
  requireElement("#seek").addEventListener("input", markStudyAction);
  requireElement("#seek-multi-rows").addEventListener("input", markStudyAction);
  document.addEventListener("visibilitychange", followOpenFile);
  // A counted second still waiting for the storage lock is written now.
  window.addEventListener("pagehide", () => recorder.flush({ locked: false }));
  addPageHook("media-opened", ({ kind }) => {
    if (kind === "audio") markStudyInteraction();
  });
  addPageHook("refresh", followOpenFile);
  laterServices.markStudyInteraction = markStudyInteraction;
  laterServices.markStudyAction = markStudyAction;
  watchStudyStore(() => {
    reloadStudyObjects();
    publish();
  });
  // Stays on the status line until the next message.
  reportStudyWriteFailuresWith((error) => setStatus(studyWriteFailureText(error)));
}
