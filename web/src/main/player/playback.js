// Playback controls of the footer: play and pause, jumps, the rate, reverse
// play, the loop of the whole medium, the A-B loop, the single-row seek bar,
// the time labels, volume and mute, and their enabled states.
import { translateText } from "../../i18n/index.js";
import { requireElement } from "../dom.js";
import { openState } from "../open-state.js";
import { isMediaReady } from "../refresh-controls.js";
import { setStatus } from "../status-line.js";
import { activeLoop, playback } from "./playback-state.js";
import {
  RATE_BUTTONS,
  SEEK_MAX,
  finiteOrZero,
  isValidDuration,
  loopEndReached,
  pressLoopPlan,
  rangeProgress,
  rateAfterButton,
  remainingSeconds,
  reverseStep,
  seekByTarget,
  seekInputValue,
  unmuteVolume,
} from "./playback-rules.js";
import { saveAudioSession } from "./resume.js";
import {
  clearRowLoops,
  drawLoopSegments,
  multiFormOn,
  placeInRows,
  refreshRowDisplay,
} from "./seek-rows-view.js";
import { formatTime } from "./time-format.js";

let video = null;
let seekInput = null;
let currentLabel = null;
let durationLabel = null;
let loopRange = null;
let pinLayer = null;
let playButton = null;
let stageToggle = null;
let reverseButton = null;
let loopAllButton = null;
let loopAbButton = null;
let muteButton = null;
let volumeInput = null;
const rateButtons = new Map();
let reverseFrameRequest = null;

const toolbarButton = (id) => requireElement(`[data-toolbar-id="${id}"]`);
const playable = () => isMediaReady() && !openState.image;

function setLabel(element, label, title = label) {
  element.setAttribute("aria-label", label);
  element.title = title;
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

export function setLoopAll(on, announce) {
  playback.loopAll = on;
  video.loop = on;
  if (on && activeLoop()) clearLoopAB(false);
  refreshLoopButtons();
  if (announce) brief(on ? "全体ループをオンにしました" : "全体ループをオフにしました");
}

export function toggleLoopAll() {
  if (!isMediaReady()) return;
  setLoopAll(!playback.loopAll, true);
}

export function pressLoopAB() {
  if (!isMediaReady()) return;
  const plan = pressLoopPlan(playback.loopStart, playback.loopEnd, video.currentTime);
  switch (plan.kind) {
    case "clear":
      clearLoopAB(true);
      return;
    case "too-close":
      brief("始点と異なる位置で終点を指定してください");
      return;
    case "start":
      setLoopAll(false, false);
      playback.loopStart = plan.start;
      playback.loopEnd = null;
      refreshLoopButtons();
      refreshLoopDisplay();
      brief("ループ始点 A を設定（{0}）。終点で再度押してください", formatTime(plan.start));
      return;
    case "loop":
      playback.loopStart = plan.start;
      playback.loopEnd = plan.end;
      setLoopAll(false, false);
      if (plan.jump !== null) video.currentTime = plan.jump;
      refreshLoopButtons();
      refreshLoopDisplay();
      // A refused save of the session shows in place of the confirmation.
      brief("一部ループを開始（{0} 〜 {1}）", formatTime(plan.start), formatTime(plan.end));
      saveAudioSession();
  }
}

export function clearLoopAB(announce) {
  playback.loopStart = null;
  playback.loopEnd = null;
  refreshLoopButtons();
  refreshLoopDisplay();
  if (announce) brief("一部ループを解除しました");
  saveAudioSession();
}

// A restored session's loop, set as it was stored.
export function restoreLoop(start, end) {
  playback.loopStart = start;
  playback.loopEnd = end;
}

export function refreshLoopButtons() {
  loopAllButton.classList.toggle("is-active", playback.loopAll);
  if (playback.loopAll) setLabel(loopAllButton, translateText("全体ループをオフ"), translateText("全体ループをオフ (L)"));
  else setLabel(loopAllButton, translateText("全体をループ"), translateText("全体をループ (L)"));

  const active = activeLoop() !== null;
  const startOnly = !active && playback.loopStart !== null;
  loopAbButton.classList.toggle("is-active", active);
  loopAbButton.classList.toggle("has-start", startOnly);
  if (active) setLabel(loopAbButton, translateText("一部ループを解除"), translateText("一部ループを解除 (A)"));
  else if (startOnly) setLabel(loopAbButton, translateText("ループ終点を設定"), translateText("ループ終点を設定 (A)"));
  else setLabel(loopAbButton, translateText("一部をループ"), translateText("一部をループ: 始点→終点を指定 (A)"));
}

function loopPin(label, t) {
  const pin = document.createElement("button");
  pin.type = "button";
  pin.className = "loop-pin";
  pin.dataset.label = label;
  const name = translateText(label === "A" ? "ループ始点 {0}" : "ループ終点 {0}", formatTime(t));
  const hint = translateText(label === "A" ? "クリックで移動" : "クリックで移動 / 右クリックで解除");
  pin.setAttribute("aria-label", name);
  pin.title = translateText("{0}（{1}）", name, hint);
  pin.addEventListener("click", (event) => {
    event.stopPropagation();
    seekTo(t);
  });
  pin.addEventListener("contextmenu", (event) => {
    event.preventDefault();
    event.stopPropagation();
    clearLoopAB(true);
  });
  return pin;
}

function placePin(pin, t, duration) {
  if (multiFormOn()) {
    placeInRows(pin, t, duration);
    return;
  }
  pin.style.left = `${(t / duration) * 100}%`;
  pinLayer.append(pin);
}

export function refreshLoopDisplay() {
  for (const pin of pinLayer.querySelectorAll(".loop-pin")) pin.remove();
  clearRowLoops();
  const duration = video.duration;
  const { loopStart, loopEnd } = playback;
  loopRange.hidden = true;
  if (!isValidDuration(duration) || loopStart === null) return;
  placePin(loopPin("A", loopStart), loopStart, duration);
  if (loopEnd === null) return;
  placePin(loopPin("B", loopEnd), loopEnd, duration);
  const lo = Math.min(loopStart, loopEnd);
  const hi = Math.max(loopStart, loopEnd);
  if (multiFormOn()) {
    drawLoopSegments(lo, hi, duration);
    return;
  }
  loopRange.hidden = false;
  loopRange.style.left = `${(lo / duration) * 100}%`;
  loopRange.style.width = `${((hi - lo) / duration) * 100}%`;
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

export function refreshVolumeDisplay() {
  const muted = video.muted || video.volume === 0;
  muteButton.classList.toggle("is-muted", muted);
  setLabel(muteButton, translateText(muted ? "ミュート解除" : "ミュート"));
  volumeInput.value = String(Math.round((muted ? 0 : video.volume) * 100));
  refreshRangeFill(volumeInput);
}

export function toggleMute() {
  if (!isMediaReady()) return;
  if (video.muted || video.volume === 0) {
    video.muted = false;
    video.volume = unmuteVolume(playback.lastVolume);
    volumeInput.value = String(Math.round(video.volume * 100));
  } else {
    if (video.volume > 0) playback.lastVolume = video.volume;
    video.muted = true;
  }
  refreshVolumeDisplay();
}

function onVolumeInput() {
  const volume = Number(volumeInput.value) / 100;
  video.volume = volume;
  video.muted = volume === 0;
  if (volume > 0) playback.lastVolume = volume;
  refreshVolumeDisplay();
}

function onSeekInput() {
  const duration = video.duration;
  if (!isMediaReady() || !isValidDuration(duration)) return;
  video.currentTime = (Number(seekInput.value) / SEEK_MAX) * duration;
  refreshRangeFill(seekInput);
  refreshTimeDisplay();
}

// The A-B loop's end, checked at each time update of a playing element.
function checkLoopEnd() {
  const loop = activeLoop();
  if (!loop || playback.seeking || video.paused) return;
  if (loopEndReached(video.currentTime, loop.end)) video.currentTime = loop.start;
}

// Enabled states and the playing state, at every common refresh.
export function refreshPlaybackControls(editing) {
  const ready = isMediaReady();
  const image = openState.image;
  if (!editing) {
    const readyOnly = [
      "play", "back-3", "back-5", "back-10", "back-30", "back-60", "back-180", "back-300",
      "forward-5", "forward-10", "forward-30", "forward-60", "forward-180", "forward-300",
      "loop-all", "loop-ab", "marker", ...RATE_BUTTONS.map(({ id }) => id),
    ];
    for (const id of readyOnly) toolbarButton(id).disabled = !ready;
    reverseButton.disabled = !ready || image;
  }
  muteButton.disabled = !ready || image;
  volumeInput.disabled = !ready || image;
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
  loopRange = requireElement("#loop-range");
  pinLayer = requireElement("#markers");
  playButton = requireElement("#play-button");
  stageToggle = requireElement("#stage-toggle");
  reverseButton = requireElement("#reverse-button");
  loopAllButton = requireElement("#loop-all-button");
  loopAbButton = requireElement("#loop-ab-button");
  muteButton = requireElement("#mute-button");
  volumeInput = requireElement("#volume");
  for (const { id, rate } of RATE_BUTTONS) rateButtons.set(toolbarButton(id), rate);

  stageToggle.addEventListener("click", togglePlay);
  volumeInput.addEventListener("input", onVolumeInput);
  seekInput.addEventListener("pointerdown", () => {
    playback.seeking = true;
  });
  window.addEventListener("pointerup", () => {
    if (playback.rowsPointerId === null) playback.seeking = false;
  });
  seekInput.addEventListener("input", onSeekInput);

  video.addEventListener("timeupdate", () => {
    checkLoopEnd();
    refreshTimeDisplay();
  });
  video.addEventListener("seeked", refreshTimeDisplay);
  video.addEventListener("ended", () => {
    const loop = activeLoop();
    if (!loop) return;
    video.currentTime = loop.start;
    video.play().catch(() => {});
  });
  video.addEventListener("volumechange", refreshVolumeDisplay);

  video.volume = 1;
  refreshVolumeDisplay();
}
