// The operation of every toolbar action id, shared by the buttons and the
// shortcut keys, with the operations that belong to the toolbar itself: the
// memo action, stepping through the folder's audio files, and full screen.
import { inDesktopShell, translateText } from "../../i18n/index.js";
import { getCurrentWindow } from "../../shell/window.js";
import { defaultControlFacts } from "../control-rules.js";
import { requireElement } from "../dom.js";
import { showFullscreenState } from "../fullscreen-indicator.js";
import { samePath } from "../media-kinds.js";
import { openInNewWindow } from "../new-window.js";
import { openAction } from "../open-actions.js";
import { openState } from "../open-state.js";
import { runPageHooks } from "../page-hooks.js";
import { isMediaReady } from "../refresh-controls.js";
import { openMediaPath } from "../show-media.js";
import { setStatus } from "../status-line.js";
import { setListeningMode } from "./listening-mode.js";
import { currentListeningMode } from "./listening-state.js";
import { addMarkerQuietly, toggleMarker } from "./markers.js";
import { RATE_BUTTONS } from "./playback-rules.js";
import {
  pressLoopAB,
  pressRate,
  seekBy,
  toggleLoopAll,
  togglePlay,
  toggleReverse,
} from "./playback.js";
import { formatTime } from "./time-format.js";

const JUMPS = {
  "back-3": -3, "back-5": -5, "back-10": -10, "back-30": -30, "back-60": -60, "back-180": -180, "back-300": -300,
  "forward-5": 5, "forward-10": 10, "forward-30": 30, "forward-60": 60, "forward-180": 180, "forward-300": 300,
};
const RATES = Object.fromEntries(RATE_BUTTONS.map(({ id, rate }) => [id, rate]));

let video = null;
let stage = null;

export function initToolbarActions() {
  video = requireElement("#video");
  stage = requireElement("#stage");
  if (!inDesktopShell()) {
    document.addEventListener("fullscreenchange", () => showFullscreenState(document.fullscreenElement !== null));
  }
}

// Appends a time stamp line to the audio memo and marks the position.
function memoAction() {
  if (!openState.audio) {
    setStatus(translateText("メモは音声の再生中に使えます"), true);
    return;
  }
  // The memo field belongs to the audio stage's memo panel.
  const field = document.getElementById("audio-memo-input");
  if (!isMediaReady() || !field || field.disabled || !openState.mediaKey) return;
  const position = video.currentTime;
  addMarkerQuietly(position);
  if (currentListeningMode() !== "study") setListeningMode("study");
  let text = field.value;
  if (text !== "" && !text.endsWith("\n")) text += "\n";
  field.value = `${text}[${formatTime(position)}] `;
  const caretToEnd = () => {
    field.focus();
    field.setSelectionRange(field.value.length, field.value.length);
  };
  caretToEnd();
  requestAnimationFrame(caretToEnd);
  // The memo's own input handling saves it after its usual delay.
  field.dispatchEvent(new Event("input", { bubbles: true }));
}

// The folder's audio list as the page part that keeps it reports it.
function folderAudioList() {
  const facts = { ...defaultControlFacts(), audio: openState.audio, currentPath: openState.currentPath };
  runPageHooks("control-facts", facts);
  return facts.audioList;
}

// {list, place} of the open audio file, or null when the list cannot step.
function audioListPlace() {
  if (!openState.audio || !inDesktopShell() || !openState.currentPath) return null;
  const list = folderAudioList();
  if (list.length === 0) return null;
  const place = list.findIndex((path) => samePath(path, openState.currentPath));
  return place < 0 ? null : { list, place };
}

function stepAudioList(delta) {
  const found = audioListPlace();
  if (!found) return;
  const { list, place } = found;
  openMediaPath(list[(place + delta + list.length) % list.length]);
}

function shuffleAudioList() {
  const found = audioListPlace();
  if (!found || found.list.length < 2) return;
  let index = found.place;
  while (index === found.place) index = Math.floor(Math.random() * found.list.length);
  openMediaPath(found.list[index]);
}

async function toggleFullscreen() {
  if (!openState.open) return;
  try {
    if (inDesktopShell()) {
      const appWindow = getCurrentWindow();
      const fullscreen = !(await appWindow.isFullscreen());
      await appWindow.setFullscreen(fullscreen);
      showFullscreenState(fullscreen);
    } else if (document.fullscreenElement) {
      await document.exitFullscreen();
    } else {
      await stage.requestFullscreen();
    }
  } catch {
    setStatus(translateText("全画面表示に切り替えられませんでした。"));
  }
}

const OPERATIONS = {
  open: openAction,
  "open-new": openInNewWindow,
  play: togglePlay,
  reverse: toggleReverse,
  marker: toggleMarker,
  memo: memoAction,
  "loop-all": toggleLoopAll,
  "loop-ab": pressLoopAB,
  "prev-track": () => stepAudioList(-1),
  "next-track": () => stepAudioList(1),
  shuffle: shuffleAudioList,
  fullscreen: toggleFullscreen,
};

// The operation of an action id. Actions of page parts not on this page
// (trim, screenshot, transcript, image search, upscale) do nothing.
export function runAction(id) {
  if (Object.hasOwn(JUMPS, id)) seekBy(JUMPS[id]);
  else if (Object.hasOwn(RATES, id)) pressRate(RATES[id]);
  else OPERATIONS[id]?.();
}
