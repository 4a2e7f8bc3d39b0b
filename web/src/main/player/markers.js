// Markers of the open file: pins on the seek bar and chips below the file
// name, toggled at the position, jumped to by a click, removed by a right
// click or the chip's cross, and kept per media key across starts.
import { translateText } from "../../i18n/index.js";
import { requireElement } from "../dom.js";
import { openState } from "../open-state.js";
import { runPageHooks } from "../page-hooks.js";
import { isMediaReady } from "../refresh-controls.js";
import { setStatus } from "../status-line.js";
import { MARKERS_KEY, markerListOf, markerNear, storeWithMarkers, toggleMarkerAt, withoutMarker } from "./marker-rules.js";
import { isValidDuration, roundToTenth } from "./playback-rules.js";
import { refreshLoopDisplay } from "./loops.js";
import { seekTo } from "./playback.js";
import { clearRowMarkers, multiFormOn, placeInRows } from "./seek-rows-view.js";
import { readStoredJson, writeStoredJson } from "./stored.js";
import { formatTime } from "./time-format.js";

let video = null;
let pinLayer = null;
let chipList = null;
let markerButton = null;
// The open file's markers and the key they belong to.
let markers = [];
let markersKey = null;

export function initMarkers() {
  video = requireElement("#video");
  pinLayer = requireElement("#markers");
  chipList = requireElement("#marker-list");
  markerButton = requireElement("#marker-button");
}

export function loadMarkers(key) {
  return markerListOf(readStoredJson(MARKERS_KEY), key);
}

// Answers whether the store took the list.
export function saveMarkers(key, list) {
  return writeStoredJson(MARKERS_KEY, storeWithMarkers(readStoredJson(MARKERS_KEY), key, list));
}

// The open file's list: loaded for a playable file, empty for an image.
export function loadMarkersFor(key, playableFile) {
  markersKey = key;
  markers = key && playableFile ? loadMarkers(key) : [];
}

// The list changes in the page even when the store refuses it; the refusal
// then stays on the status line in place of the confirmation.
function setMarkers(list) {
  markers = list;
  const saved = saveMarkers(markersKey, list);
  refreshMarkers();
  return saved;
}

function canMark() {
  return markersKey !== null && markersKey === openState.mediaKey;
}

export function toggleMarker() {
  if (!isMediaReady() || !canMark()) return;
  const result = toggleMarkerAt(markers, video.currentTime);
  if (!setMarkers(result.list)) return;
  if (result.removed !== undefined) setStatus(translateText("目印を削除しました（{0}）", formatTime(result.removed)), true);
  else setStatus(translateText("目印を付けました（{0}）", formatTime(result.added)), true);
}

export function removeMarker(t) {
  if (!canMark()) return;
  if (!setMarkers(withoutMarker(markers, t))) return;
  setStatus(translateText("目印を削除しました（{0}）", formatTime(t)), true);
}

// The memo's marker: added without a message unless one is near already.
export function addMarkerQuietly(position) {
  if (!canMark()) return;
  const t = roundToTenth(position);
  if (markerNear(markers, t) !== null) return;
  setMarkers([...markers, t].sort((a, b) => a - b));
}

function markerPin(t, duration) {
  const pin = document.createElement("button");
  pin.type = "button";
  pin.className = "marker-pin";
  pin.title = translateText("{0} へ移動（右クリックで削除）", formatTime(t));
  pin.setAttribute("aria-label", translateText("{0} の目印", formatTime(t)));
  pin.addEventListener("click", (event) => {
    event.stopPropagation();
    seekTo(t);
  });
  pin.addEventListener("contextmenu", (event) => {
    event.preventDefault();
    event.stopPropagation();
    removeMarker(t);
  });
  if (multiFormOn()) {
    placeInRows(pin, t, duration);
  } else {
    pin.style.left = `${(t / duration) * 100}%`;
    pinLayer.append(pin);
  }
}

function markerChip(t) {
  const chip = document.createElement("button");
  chip.type = "button";
  chip.className = "marker-chip";
  chip.title = translateText("{0} へ移動", formatTime(t));
  chip.textContent = formatTime(t);
  const cross = document.createElement("button");
  cross.type = "button";
  cross.className = "marker-chip-remove";
  cross.setAttribute("aria-label", translateText("{0} の目印を削除", formatTime(t)));
  cross.title = translateText("削除");
  cross.textContent = "×";
  cross.addEventListener("click", (event) => {
    event.stopPropagation();
    removeMarker(t);
  });
  chip.append(cross);
  chip.addEventListener("click", () => seekTo(t));
  chipList.append(chip);
}

export function refreshMarkers() {
  // A file closed or replaced by a text file has no markers.
  if (openState.mediaKey === null || openState.mediaKey !== markersKey) {
    markers = [];
    markersKey = openState.mediaKey;
  }
  pinLayer.replaceChildren();
  clearRowMarkers();
  chipList.replaceChildren();
  chipList.hidden = markers.length === 0;
  const duration = video.duration;
  for (const t of markers) {
    if (isValidDuration(duration)) markerPin(t, duration);
    markerChip(t);
  }
  markerButton.classList.toggle("is-active", markers.length > 0);
  refreshLoopDisplay();
  runPageHooks("seek-pins-drawn");
}
