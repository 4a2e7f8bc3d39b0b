// The List panel of the audio stage: the audio files of the open file's
// folder, with play lengths the page measures itself (four at a time, 8 s
// each at most), and previous, next and shuffle over that list.
import { translateText } from "../../i18n/index.js";
import { assetUrl, inDesktopShell, invoke } from "../../shell/core.js";
import { requireElement } from "../dom.js";
import { errorText } from "../error-text.js";
import { samePath } from "../media-kinds.js";
import { openState } from "../open-state.js";
import { refreshControls } from "../refresh-controls.js";
import { openMediaPath } from "../show-media.js";
import { setStatus } from "../status-line.js";
import { noteOpeningClick } from "./click-guard.js";
import { formatClock } from "./format.js";
import { currentIndex, knownDuration, shuffleTarget, stepTarget } from "./playlist-rules.js";
import { markStudyInteraction } from "./services.js";
import { runWorkers } from "./task-pool.js";

const MEASURE_WORKERS = 4;
const MEASURE_LIMIT_MS = 8000;
const UNKNOWN = "…";
const UNMEASURABLE = "–";

let list = null;
let hint = null;
let video = null;
let items = [];
let request = 0;

export function initAudioPlaylist() {
  list = requireElement("#audio-playlist-list");
  hint = requireElement("#audio-playlist-hint");
  video = requireElement("#video");
  list.addEventListener("click", onListClick);
}

// The paths of the list, for the toolbar's enabled states.
export function audioPlaylistPaths() {
  return items.map((item) => item.path);
}

function showHint(text) {
  hint.textContent = text ?? "";
  hint.hidden = text === null;
}

function usable() {
  return openState.audio && inDesktopShell() && !!openState.currentPath && items.length > 0;
}

export function stepAudioTrack(step) {
  if (!usable()) return;
  const index = currentIndex(items, openState.currentPath, samePath);
  if (index < 0) return;
  markStudyInteraction();
  openMediaPath(items[stepTarget(index, step, items.length)].path);
}

export function shuffleAudioTrack() {
  if (!usable() || items.length < 2) return;
  const index = currentIndex(items, openState.currentPath, samePath);
  markStudyInteraction();
  openMediaPath(items[shuffleTarget(items.length, index)].path);
}

// Play or pause the open medium (a click on its own entry).
function togglePlayback() {
  if (video.readyState < HTMLMediaElement.HAVE_METADATA || video.error) return;
  if (video.paused) video.play().catch(() => setStatus(translateText("再生を開始できませんでした。")));
  else video.pause();
}

function durationText(item, measuring) {
  if (item.duration !== null) return formatClock(item.duration);
  return measuring ? UNKNOWN : UNMEASURABLE;
}

function drawList() {
  let current = null;
  const entries = items.map((item, index) => {
    const entry = document.createElement("li");
    const button = document.createElement("button");
    button.type = "button";
    button.className = "audio-playlist-item";
    button.title = item.path;
    button.dataset.path = item.path;
    button.dataset.index = String(index);
    const name = document.createElement("span");
    name.className = "audio-playlist-item-name";
    name.textContent = item.name;
    const duration = document.createElement("span");
    duration.className = "audio-playlist-item-duration";
    duration.textContent = durationText(item, true);
    button.append(name, duration);
    if (samePath(item.path, openState.currentPath)) {
      button.classList.add("is-current");
      button.setAttribute("aria-current", "true");
      current = button;
    }
    entry.append(button);
    return entry;
  });
  list.replaceChildren(...entries);
  current?.scrollIntoView({ block: "nearest" });
  refreshControls();
}

function onListClick(event) {
  const button = event.target instanceof Element ? event.target.closest(".audio-playlist-item") : null;
  if (!button || !list.contains(button)) return;
  if (samePath(button.dataset.path, openState.currentPath)) {
    togglePlayback();
    return;
  }
  // The rest of a double-click would land on the track just opened and pause it.
  noteOpeningClick();
  openMediaPath(button.dataset.path);
}

function durationCell(index) {
  return list.querySelector(`.audio-playlist-item[data-index="${index}"] .audio-playlist-item-duration`);
}

// The play length of one file, or null (no access, unreadable, too slow).
async function measureDuration(path) {
  try {
    await invoke("allow_video", { path });
  } catch {
    return null;
  }
  const audio = document.createElement("audio");
  audio.preload = "metadata";
  const duration = await new Promise((resolve) => {
    const timer = setTimeout(() => resolve(null), MEASURE_LIMIT_MS);
    audio.addEventListener("loadedmetadata", () => {
      clearTimeout(timer);
      resolve(Number.isFinite(audio.duration) && audio.duration > 0 ? audio.duration : null);
    });
    audio.addEventListener("error", () => {
      clearTimeout(timer);
      resolve(null);
    });
    audio.src = assetUrl(path);
  });
  audio.removeAttribute("src");
  audio.load();
  return duration;
}

async function measureDurations(serial) {
  const unknown = items.map((item, index) => ({ item, index })).filter(({ item }) => item.duration === null);
  const stale = () => serial !== request;
  await runWorkers(unknown, MEASURE_WORKERS, async ({ item, index }) => {
    const duration = await measureDuration(item.path);
    if (stale() || duration === null || items[index]?.path !== item.path) return;
    items[index].duration = duration;
    const cell = durationCell(index);
    if (cell) cell.textContent = formatClock(duration);
  }, stale);
  if (stale()) return;
  items.forEach((item, index) => {
    const cell = durationCell(index);
    if (cell && item.duration === null) cell.textContent = UNMEASURABLE;
  });
}

export async function loadAudioPlaylist(path) {
  const serial = ++request;
  if (!path || !inDesktopShell()) {
    items = [];
    list.replaceChildren();
    showHint(translateText("フォルダ一覧は、アプリからファイルを開いたときに表示されます。"));
    return;
  }
  showHint(translateText("読み込み中…"));
  let answer;
  try {
    answer = await invoke("list_audio_files", { path });
  } catch (error) {
    if (serial !== request) return;
    items = [];
    list.replaceChildren();
    showHint(errorText(error, translateText("フォルダ内の音声一覧を取得できませんでした。")));
    refreshControls();
    return;
  }
  if (serial !== request) return;
  items = (Array.isArray(answer) ? answer : [])
    .filter((item) => item && typeof item.path === "string")
    .map((item) => ({ path: item.path, name: String(item.name ?? ""), duration: knownDuration(item.duration) }));
  drawList();
  if (items.length === 0) {
    showHint(translateText("このフォルダに MP3 ファイルがありません。"));
    return;
  }
  showHint(null);
  measureDurations(serial);
}

export function clearAudioPlaylist() {
  request += 1;
  items = [];
  list.replaceChildren();
  showHint(null);
  refreshControls();
}
