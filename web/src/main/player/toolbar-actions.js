// The operation of every toolbar action id, shared by the buttons and the
// shortcut keys, with the operations that belong to the toolbar itself: the
// memo action and full screen. Stepping through the folder's audio files is
// the audio list's own.
import { translateText } from "../../i18n/index.js";
import { inDesktopShell } from "../../shell/core.js";
import { getCurrentWindow } from "../../shell/window.js";
import { shuffleAudioTrack, stepAudioTrack } from "../browser/index.js";
import { requireElement } from "../dom.js";
import { showFullscreenState } from "../fullscreen-indicator.js";
import { openInNewWindow } from "../new-window.js";
import { openAction } from "../open-actions.js";
import { openState } from "../open-state.js";
import { askPageHooks } from "../page-hooks.js";
import { isMediaReady } from "../refresh-controls.js";
import { setStatus } from "../status-line.js";
import { setListeningMode } from "./listening-mode.js";
import { currentListeningMode } from "./listening-state.js";
import { addMarkerQuietly, toggleMarker } from "./markers.js";
import { RATE_BUTTONS } from "./playback-rules.js";
import { pressLoopAB, toggleLoopAll } from "./loops.js";
import { pressRate, seekBy, togglePlay, toggleReverse } from "./playback.js";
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
  "prev-track": () => stepAudioTrack(-1),
  "next-track": () => stepAudioTrack(1),
  shuffle: shuffleAudioTrack,
  fullscreen: toggleFullscreen,
};

// The operation of an action id. Actions of other page parts (trim,
// screenshot, transcript, image search, upscale) go to the part that joined
// the "toolbar-action" seam; without one they do nothing.
export function runAction(id) {
  if (Object.hasOwn(JUMPS, id)) seekBy(JUMPS[id]);
  else if (Object.hasOwn(RATES, id)) pressRate(RATES[id]);
  else if (Object.hasOwn(OPERATIONS, id)) OPERATIONS[id]();
  else askPageHooks("toolbar-action", id);
}
