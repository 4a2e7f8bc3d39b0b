// Playback of the footer: play and pause, jumps, the rate, reverse play, the
// single-row seek bar and the time labels, and the enabled and playing
// states of these controls.
import { translateText } from "../../i18n/index.js";
import { requireElement } from "../dom.js";
import { openState } from "../open-state.js";
import { isMediaReady } from "../refresh-controls.js";
import { setStatus } from "../status-line.js";
import { playback } from "./playback-state.js";
import {
  RATE_BUTTONS,
  SEEK_MAX,
  finiteOrZero,
  isValidDuration,
  rangeProgress,
  rateAfterButton,
  remainingSeconds,
  reverseStep,
  seekByTarget,
  seekInputValue,
} from "./playback-rules.js";
import { saveAudioSession } from "./resume.js";
import { multiFormOn, refreshRowDisplay } from "./seek-rows-view.js";
import { formatTime } from "./time-format.js";
import { refreshVolumeControls } from "./volume.js";

let video = null;
let seekInput = null;
let currentLabel = null;
let durationLabel = null;
let playButton = null;
let stageToggle = null;
let reverseButton = null;
const rateButtons = new Map();
// Toolbar buttons usable whenever the medium is ready.
let readyOnlyButtons = [];
const READY_ONLY_ACTIONS = [
  "play", "back-3", "back-5", "back-10", "back-30", "back-60", "back-180", "back-300",
  "forward-5", "forward-10", "forward-30", "forward-60", "forward-180", "forward-300",
  "loop-all", "loop-ab", "marker", ...RATE_BUTTONS.map(({ id }) => id),
];
let reverseFrameRequest = null;

const toolbarButton = (id) => requireElement(`[data-toolbar-id="${id}"]`);
const playable = () => isMediaReady() && !openState.image;

function setLabel(element, label) {
  element.setAttribute("aria-label", label);
  element.title = label;
}

function brief(key, ...args) {
  setStatus(translateText(key, ...args), true);
}

// The element keeps the rate across loads through its default rate.
function applyElementRate(rate) {
  video.defaultPlaybackRate = rate;
  video.playbackRate = rate;
}

export function togglePlay() {
  if (!isMediaReady()) return;
  if (playback.reversing) stopReverse(false);
  if (!video.paused) {
    video.pause();
    return;
  }
  video.play().catch((error) => {
    // A pause or a new load before playback started is no refusal.
    if (error?.name === "AbortError") return;
    setStatus(translateText("再生を開始できませんでした。"));
  });
}

export function seekBy(delta) {
  if (!isMediaReady()) return;
  video.currentTime = seekByTarget(video.currentTime, delta, video.duration);
  refreshTimeDisplay();
}

export function seekTo(t) {
  if (!isMediaReady()) return;
  video.currentTime = t;
  refreshTimeDisplay();
}

export function setRate(rate) {
  playback.rate = rate;
  if (!playback.reversing) applyElementRate(rate);
  for (const [button, value] of rateButtons) button.classList.toggle("is-active", value === rate);
  refreshReverseButton();
  saveAudioSession();
}

// A rate button of value v: back to 1× when v is the rate, else v.
export function pressRate(buttonRate) {
  if (!isMediaReady()) return;
  setRate(rateAfterButton(playback.rate, buttonRate));
}

function refreshReverseButton() {
  reverseButton.classList.toggle("is-active", playback.reversing);
  reverseButton.setAttribute("aria-pressed", String(playback.reversing));
}

function cancelReverseFrame() {
  if (reverseFrameRequest !== null) cancelAnimationFrame(reverseFrameRequest);
  reverseFrameRequest = null;
}

function reverseFrame(frameTime) {
  reverseFrameRequest = null;
  if (!playback.reversing) return;
  if (!playable()) {
    stopReverse(false);
    return;
  }
  if (playback.lastReverseFrame) {
    const step = reverseStep(video.currentTime, playback.lastReverseFrame, frameTime, playback.rate);
    video.currentTime = step.position;
    refreshTimeDisplay();
    if (step.reachedStart) {
      stopReverse(false);
      brief("先頭まで戻りました");
      return;
    }
  }
  playback.lastReverseFrame = frameTime;
  reverseFrameRequest = requestAnimationFrame(reverseFrame);
}

function startReverse() {
  playback.reversing = true;
  playback.lastReverseFrame = 0;
  video.pause();
  video.playbackRate = 1;
  refreshReverseButton();
  cancelReverseFrame();
  reverseFrameRequest = requestAnimationFrame(reverseFrame);
  if (playback.rate === 1) brief("後戻り再生中");
  else brief("後戻り再生中（{0}倍速）", String(playback.rate));
}

export function toggleReverse() {
  if (!playable()) return;
  if (playback.reversing) stopReverse(true);
  else startReverse();
}

export function stopReverse(resume) {
  playback.reversing = false;
  playback.lastReverseFrame = 0;
  cancelReverseFrame();
  if (playable()) applyElementRate(playback.rate);
  refreshReverseButton();
  if (resume && playable()) video.play().catch(() => {});
}

function refreshRangeFill(input) {
  input.style.setProperty("--range-progress", rangeProgress(Number(input.value), Number(input.min), Number(input.max)));
}

export function refreshTimeDisplay() {
  const position = video.currentTime;
  const duration = video.duration;
  currentLabel.textContent = formatTime(position);
  durationLabel.textContent = formatTime(remainingSeconds(position, duration) ?? 0);
  if (!playback.seeking && isValidDuration(duration)) seekInput.value = String(seekInputValue(finiteOrZero(position), duration));
  refreshRangeFill(seekInput);
  if (multiFormOn()) refreshRowDisplay();
}

function onSeekInput() {
  const duration = video.duration;
  if (!isMediaReady() || !isValidDuration(duration)) return;
  video.currentTime = (Number(seekInput.value) / SEEK_MAX) * duration;
  refreshRangeFill(seekInput);
  refreshTimeDisplay();
}

// Enabled states and the playing state, at every common refresh.
export function refreshPlaybackControls(editing) {
  const ready = isMediaReady();
  const image = openState.image;
  if (!editing) {
    for (const button of readyOnlyButtons) button.disabled = !ready;
    reverseButton.disabled = !ready || image;
  }
  refreshVolumeControls(ready && !image);
  seekInput.disabled = image || !ready || !isValidDuration(video.duration);

  const playing = !image && !video.paused && !video.ended;
  const label = translateText(playing ? "一時停止" : "再生");
  for (const button of [playButton, stageToggle]) {
    button.classList.toggle("is-playing", playing);
    setLabel(button, label);
  }
  stageToggle.hidden = !(ready && !openState.audio && !image);
}

export function initPlayback() {
  video = requireElement("#video");
  seekInput = requireElement("#seek");
  currentLabel = requireElement("#current-time");
  durationLabel = requireElement("#duration-time");
  playButton = requireElement("#play-button");
  stageToggle = requireElement("#stage-toggle");
  reverseButton = requireElement("#reverse-button");
  for (const { id, rate } of RATE_BUTTONS) rateButtons.set(toolbarButton(id), rate);
  readyOnlyButtons = READY_ONLY_ACTIONS.map(toolbarButton);

  stageToggle.addEventListener("click", togglePlay);
  seekInput.addEventListener("pointerdown", () => {
    playback.seeking = true;
  });
  window.addEventListener("pointerup", () => {
    if (playback.rowsPointerId === null) playback.seeking = false;
  });
  seekInput.addEventListener("input", onSeekInput);
  video.addEventListener("seeked", refreshTimeDisplay);
}
