// The loop of the whole medium and the A-B loop: setting and clearing them,
// their buttons, their pins and range on the seek bars, and the jump back to
// A at the loop's end.
import { translateText } from "../../i18n/index.js";
import { requireElement } from "../dom.js";
import { askPageHooks, runPageHooks } from "../page-hooks.js";
import { isMediaReady } from "../refresh-controls.js";
import { setStatus } from "../status-line.js";
import { seekTo } from "./playback.js";
import { isValidDuration, loopEndReached, pressLoopPlan } from "./playback-rules.js";
import { activeLoop, playback } from "./playback-state.js";
import { saveAudioSession } from "./resume.js";
import { clearRowLoops, drawLoopSegments, multiFormOn, placeInRows } from "./seek-rows-view.js";
import { formatTime } from "./time-format.js";

let video = null;
let loopRange = null;
let pinLayer = null;
let loopAllButton = null;
let loopAbButton = null;

function setLabel(element, label, title) {
  element.setAttribute("aria-label", label);
  element.title = title;
}

function brief(key, ...args) {
  setStatus(translateText(key, ...args), true);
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
  runPageHooks("loop-cleared");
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
  runPageHooks("loop-buttons-refreshed");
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

// The A-B loop's end, checked at each time update of a playing element.
export function checkLoopEnd() {
  const loop = activeLoop();
  if (!loop || playback.seeking || video.paused) return;
  if (!loopEndReached(video.currentTime, loop.end)) return;
  if (!askPageHooks("loop-end")) video.currentTime = loop.start;
}

// At the end of the medium an active A-B loop starts again at A.
export function restartLoopAtEnd() {
  const loop = activeLoop();
  if (!loop) return;
  video.currentTime = loop.start;
  video.play().catch(() => {});
}

export function initLoops() {
  video = requireElement("#video");
  loopRange = requireElement("#loop-range");
  pinLayer = requireElement("#markers");
  loopAllButton = requireElement("#loop-all-button");
  loopAbButton = requireElement("#loop-ab-button");
}
