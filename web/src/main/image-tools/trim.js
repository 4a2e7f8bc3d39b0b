// Trimming by keyframes: a start and an end snapped to the open video's
// keyframes, pins on the seek bar, and the export by stream copy into a
// file chosen in the save dialog. The exact keyframe times are kept and
// sent, so the cut starts on the keyframe; only their display is rounded.
import { inDesktopShell, invoke, translateText } from "../../i18n/index.js";
import { noteWrittenFile } from "../browser/written-files.js";
import { requireElement } from "../dom.js";
import { errorText } from "../error-text.js";
import { baseName } from "../media-kinds.js";
import { openState } from "../open-state.js";
import { isMediaReady, refreshControls } from "../refresh-controls.js";
import { seekTo } from "../player/playback.js";
import { formatTime } from "../player/time-format.js";
import { setStatus } from "../status-line.js";
import {
  draggedEnd,
  draggedStart,
  pointerTime,
  snapTrimEnd,
  snapTrimStart,
  trimRangeComplete,
} from "./keyframe-rules.js";
import { SAVE_CANCELED, chooseSavePath } from "./save-flow.js";
import { trimSaveOptions } from "./save-names.js";

const ANALYZING = "キーフレームを解析しています…";

let video = null;
let button = null;
let pinLayer = null;
let rangeBar = null;

const trim = {
  keyframes: [],
  // {path, promise} of the running analysis
  request: null,
  start: null,
  end: null,
  exporting: false,
  // {which: "start" | "end", pointerId, moved}
  drag: null,
  swallowClick: false,
};

export const trimExporting = () => trim.exporting;

const clock = (t) => formatTime(Math.round(t * 10) / 10);

function loadKeyframes(path) {
  const promise = (async () => {
    let keyframes = [];
    try {
      await invoke("ensure_ffmpeg");
      const answer = await invoke("get_keyframes", { path });
      keyframes = Array.isArray(answer) ? answer.filter((t) => Number.isFinite(t)) : [];
    } catch (error) {
      if (openState.currentPath === path) setStatus(errorText(error, translateText("キーフレーム解析に失敗しました")), true);
    }
    // An answer for a file that is no longer open is dropped.
    if (openState.currentPath === path && trim.request?.promise === promise) trim.keyframes = keyframes;
    if (trim.request?.promise === promise) trim.request = null;
  })();
  trim.request = { path, promise };
  return promise;
}

async function ensureTrimReady() {
  if (openState.audio || openState.image) {
    setStatus(translateText("音声・画像ファイルではトリミングできません"), true);
    return false;
  }
  const path = openState.currentPath;
  if (!path || !inDesktopShell()) {
    setStatus(translateText("トリミングはファイルから開いた動画でのみ使えます"), true);
    return false;
  }
  if (trim.request) {
    setStatus(translateText(ANALYZING));
    await trim.request.promise;
  }
  if (trim.keyframes.length === 0) {
    setStatus(translateText(ANALYZING));
    await loadKeyframes(path);
  }
  if (openState.currentPath !== path) return false;
  if (trim.keyframes.length === 0) {
    setStatus(translateText("キーフレームを取得できないためトリミングできません"), true);
    return false;
  }
  return true;
}

export function updateTrimButton() {
  const complete = trimRangeComplete(trim.start, trim.end);
  const startOnly = trim.start !== null && !complete;
  button.classList.toggle("is-active", complete);
  button.classList.toggle("has-start", startOnly);
  let label = ["トリミング", "トリミング: 始点→終点→書き出し (T)"];
  if (complete) label = ["トリミングを書き出し", "トリミングを書き出し (T)"];
  else if (startOnly) label = ["トリミング終点を設定", "トリミング終点を設定 (T)"];
  button.setAttribute("aria-label", translateText(label[0]));
  button.title = translateText(label[1]);
}

function rangeText() {
  return translateText("トリミング範囲（キーフレーム単位）: {0} 〜 {1}", clock(trim.start), clock(trim.end));
}

export async function trimAction() {
  if (!isMediaReady() || trim.exporting) return;
  if (!(await ensureTrimReady())) return;
  if (trimRangeComplete(trim.start, trim.end)) {
    await exportTrim();
    return;
  }
  const t = Math.round(video.currentTime * 10) / 10;
  if (trim.start === null) {
    trim.start = snapTrimStart(trim.keyframes, t);
    trim.end = null;
    seekTo(trim.start);
    redrawTrim();
    setStatus(translateText("トリミング始点（キーフレーム）: {0}。終点で再度押してください", clock(trim.start)), true);
    return;
  }
  const end = snapTrimEnd(trim.keyframes, t, trim.start);
  if (end <= trim.start) {
    setStatus(translateText("始点より後のキーフレームを終点にしてください"), true);
    return;
  }
  trim.end = end;
  seekTo(end);
  redrawTrim();
  setStatus(rangeText(), true);
  await exportTrim();
}

export async function exportTrim() {
  const input = openState.currentPath;
  if (!input || !trimRangeComplete(trim.start, trim.end) || trim.exporting) return;
  const { start, end } = trim;
  const { defaultName, extensions } = trimSaveOptions(input);
  let output;
  try {
    output = await chooseSavePath({
      title: "トリミングした動画を保存",
      defaultPath: defaultName,
      filters: [{ name: translateText("動画"), extensions }],
    });
  } catch (error) {
    setStatus(errorText(error, translateText("トリミングに失敗しました")));
    return;
  }
  if (output === null) {
    setStatus(translateText(SAVE_CANCELED), true);
    return;
  }
  trim.exporting = true;
  button.disabled = true;
  setStatus(translateText("キーフレーム単位で書き出し中…（再エンコードなし）"));
  try {
    await invoke("ensure_ffmpeg");
    await invoke("trim_video", { input, output, start, end });
    if (openState.currentPath === input) clearTrimRange(false);
    setStatus(translateText("保存しました: {0}", baseName(output)), true);
    await noteWrittenFile(output);
  } catch (error) {
    setStatus(errorText(error, translateText("トリミングに失敗しました")));
  } finally {
    trim.exporting = false;
    refreshControls();
  }
}

export function clearTrimRange(announce) {
  trim.start = null;
  trim.end = null;
  redrawTrim();
  if (announce) setStatus(translateText("トリミング範囲を解除しました"), true);
}

// A file opened or closed: its keyframes and range go.
export function resetTrim() {
  trim.keyframes = [];
  trim.request = null;
  trim.drag = null;
  clearTrimRange(false);
}

function pinTitle(which, t) {
  return which === "start"
    ? [translateText("トリミング始点 {0}（ドラッグで移動・右クリックで解除）", clock(t)), translateText("トリミング始点 {0}", clock(t))]
    : [translateText("トリミング終点 {0}（ドラッグで移動・右クリックで解除）", clock(t)), translateText("トリミング終点 {0}", clock(t))];
}

function addPin(which, t, duration) {
  const pin = document.createElement("button");
  pin.type = "button";
  pin.className = "trim-pin";
  pin.dataset.trimPin = which;
  pin.dataset.label = translateText(which === "start" ? "始" : "終");
  pin.classList.toggle("is-dragging", trim.drag?.which === which);
  pin.style.left = `${(t / duration) * 100}%`;
  const [title, label] = pinTitle(which, t);
  pin.title = title;
  pin.setAttribute("aria-label", label);
  pinLayer.append(pin);
}

export function drawTrimPins() {
  for (const pin of pinLayer.querySelectorAll(".trim-pin")) pin.remove();
  const duration = video.duration;
  if (!(Number.isFinite(duration) && duration > 0) || trim.start === null || !openState.open) {
    rangeBar.hidden = true;
    return;
  }
  addPin("start", trim.start, duration);
  if (trim.end === null) {
    rangeBar.hidden = true;
    return;
  }
  addPin("end", trim.end, duration);
  const low = Math.min(trim.start, trim.end);
  const high = Math.max(trim.start, trim.end);
  rangeBar.hidden = false;
  rangeBar.style.left = `${(low / duration) * 100}%`;
  rangeBar.style.width = `${((high - low) / duration) * 100}%`;
}

function redrawTrim() {
  updateTrimButton();
  drawTrimPins();
}

function pinOf(event) {
  return event.target.closest?.(".trim-pin") ?? null;
}

function onPinClick(event) {
  const pin = pinOf(event);
  if (!pin) return;
  event.stopPropagation();
  if (trim.swallowClick) {
    trim.swallowClick = false;
    return;
  }
  const t = pin.dataset.trimPin === "start" ? trim.start : trim.end;
  if (t !== null) seekTo(t);
}

function onPinContextMenu(event) {
  if (!pinOf(event)) return;
  event.preventDefault();
  event.stopPropagation();
  clearTrimRange(true);
}

function onPinPointerDown(event) {
  const pin = pinOf(event);
  if (!pin || event.button !== 0 || trim.exporting || trim.keyframes.length === 0) return;
  event.preventDefault();
  event.stopPropagation();
  trim.drag = { which: pin.dataset.trimPin, pointerId: event.pointerId, moved: false };
  pin.classList.add("is-dragging");
  // The pins are redrawn while they move, so the window follows the pointer.
  window.addEventListener("pointermove", onPinPointerMove);
  window.addEventListener("pointerup", onPinPointerEnd);
  window.addEventListener("pointercancel", onPinPointerEnd);
}

function onPinPointerMove(event) {
  if (!trim.drag || event.pointerId !== trim.drag.pointerId) return;
  const t = pointerTime(event.clientX, pinLayer.getBoundingClientRect(), video.duration);
  trim.drag.moved = true;
  if (trim.drag.which === "start") {
    const start = draggedStart(trim.keyframes, t, trim.end);
    if (start !== null) trim.start = start;
  } else {
    const end = draggedEnd(trim.keyframes, t, trim.start);
    if (end !== null) trim.end = end;
  }
  redrawTrim();
}

function onPinPointerEnd(event) {
  if (!trim.drag || event.pointerId !== trim.drag.pointerId) return;
  window.removeEventListener("pointermove", onPinPointerMove);
  window.removeEventListener("pointerup", onPinPointerEnd);
  window.removeEventListener("pointercancel", onPinPointerEnd);
  const { moved } = trim.drag;
  trim.drag = null;
  redrawTrim();
  if (!moved) return;
  trim.swallowClick = true;
  setTimeout(() => {
    trim.swallowClick = false;
  }, 0);
  if (trim.end !== null) setStatus(rangeText(), true);
  else setStatus(translateText("トリミング始点（キーフレーム）: {0}", clock(trim.start)), true);
}

export function initTrim() {
  video = requireElement("#video");
  button = requireElement("#trim-button");
  pinLayer = requireElement("#markers");
  rangeBar = requireElement("#trim-range");
  pinLayer.addEventListener("click", onPinClick);
  pinLayer.addEventListener("contextmenu", onPinContextMenu);
  pinLayer.addEventListener("pointerdown", onPinPointerDown);
  updateTrimButton();
}
