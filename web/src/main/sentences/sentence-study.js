// Sentence by sentence listening: the sentence repeat on the player's A-B
// loop (also slowed to 0.75x), steps to the previous or next sentence, the
// repeating mode's say-it-back pauses and the per-frame watcher that ends
// play-once windows and starts the pauses.
import { translateText } from "../../i18n/index.js";
import { requireElement } from "../dom.js";
import { isMediaReady } from "../refresh-controls.js";
import { setStatus } from "../status-line.js";
import { markStudyAction } from "../study/counting.js";
import { clearLoopAB, refreshLoopButtons, refreshLoopDisplay, setLoopAll } from "../player/loops.js";
import { setRate } from "../player/playback.js";
import { activeLoop, playback } from "../player/playback-state.js";
import { saveAudioSession } from "../player/resume.js";
import { formatTime } from "../player/time-format.js";
import {
  repeatingPauseSeconds,
  repeatingSentence,
  sentenceAtTime,
  sentenceEnd,
  stepTarget,
  watcherFrame,
} from "./sentence-rules.js";
import { sentenceStudy as state } from "./study-state.js";
import { updateCaptionOverlay as updateActiveLine } from "../transcript/index.js";
import { currentSentences } from "./transcript-link.js";

export const SENTENCE_PAUSE_KEY = "videoplayer.sentencePause.v1";
const SLOW_RATE = 0.75;

let video = null;

const brief = (key, ...args) => setStatus(translateText(key, ...args), true);
const play = () => video.play().catch(() => {});

export function currentRepeating() {
  return repeatingSentence(currentSentences(), activeLoop());
}

export function cancelRepeatingPause() {
  if (state.pause) clearTimeout(state.pause.timer);
  state.pause = null;
}

// Pauses for a sentence of the given length, then runs `resume` unless
// another pause, a start of playback or a new repeat came first.
function startRepeatingPause(length, resume) {
  cancelRepeatingPause();
  const seconds = repeatingPauseSeconds(length, playback.rate);
  video.pause();
  brief("まねして言ってみましょう（{0}秒）", Math.round(seconds));
  const pause = {};
  pause.timer = setTimeout(() => {
    if (state.pause !== pause) return;
    state.pause = null;
    resume();
  }, seconds * 1000);
  state.pause = pause;
}

export function repeatSentence(index) {
  const sentences = currentSentences();
  if (!sentences[index] || !isMediaReady()) return;
  markStudyAction();
  cancelRepeatingPause();
  state.modelPlayOnce = -1;
  state.playOnce = null;
  state.repeated = index;
  setLoopAll(false, false);
  const start = sentences[index].start;
  const end = sentenceEnd(sentences, index);
  playback.loopStart = start;
  playback.loopEnd = end;
  refreshLoopButtons();
  refreshLoopDisplay();
  saveAudioSession();
  video.currentTime = start;
  play();
  brief("この文を繰り返します（{0} 〜 {1}）", formatTime(start), formatTime(end));
  updateActiveLine();
  updateWatcher();
}

function forgetSlowRate() {
  if (state.earlierRate !== null && playback.rate === SLOW_RATE) setRate(state.earlierRate);
  state.earlierRate = null;
}

export function stopSentenceRepeat() {
  clearLoopAB(false);
  forgetSlowRate();
  brief("リピートを解除しました");
}

// A click on a line that plays it ends a running repeat without a message.
export function endRepeatQuietly() {
  if (currentRepeating() < 0) return;
  clearLoopAB(false);
  forgetSlowRate();
}

export function slowRepeat() {
  const sentences = currentSentences();
  if (!isMediaReady() || sentences.length === 0) return;
  const repeating = currentRepeating();
  if (repeating >= 0 && state.earlierRate !== null) {
    stopSentenceRepeat();
    return;
  }
  if (state.earlierRate === null) state.earlierRate = playback.rate;
  setRate(SLOW_RATE);
  repeatSentence(repeating >= 0 ? repeating : sentenceAtTime(sentences, video.currentTime));
  brief("この文を0.75倍でリピートします（もう一度押すと解除）");
}

export function repeatKeyAction() {
  const sentences = currentSentences();
  if (!isMediaReady() || sentences.length === 0) return;
  if (currentRepeating() >= 0) stopSentenceRepeat();
  else repeatSentence(sentenceAtTime(sentences, video.currentTime));
}

export function stepSentence(direction) {
  const sentences = currentSentences();
  if (!isMediaReady() || sentences.length === 0) return;
  const repeating = currentRepeating();
  const target = stepTarget(sentences, video.currentTime, repeating, direction);
  if (repeating >= 0 || state.repeatingMode) {
    repeatSentence(target);
    return;
  }
  markStudyAction();
  video.currentTime = sentences[target].start;
  play();
  brief("{0}番目の文へ移動しました", target + 1);
  updateActiveLine();
}

// The player offers the end of an active A-B loop here first; true when
// this page took it.
export function takeLoopEnd() {
  const loop = activeLoop();
  const repeating = currentRepeating();
  if (!loop || repeating < 0 || repeating !== state.repeated) return false;
  if (state.modelPlayOnce === repeating) {
    state.modelPlayOnce = -1;
    video.pause();
    video.currentTime = loop.start;
    return true;
  }
  if (!state.repeatingMode) return false;
  video.currentTime = loop.start;
  startRepeatingPause(loop.end - loop.start, () => {
    if (currentRepeating() === repeating) play();
  });
  return true;
}

export function stopWatcher() {
  if (state.frame !== null) cancelAnimationFrame(state.frame);
  state.frame = null;
}

const watcherWanted = () =>
  !video.paused &&
  currentSentences().length > 0 &&
  (state.repeatingMode || state.modelPlayOnce >= 0 || state.playOnce !== null);

function watch() {
  state.frame = null;
  if (!watcherWanted() || playback.seeking || playback.reversing) return;
  const frame = watcherFrame({
    sentences: currentSentences(),
    t: video.currentTime,
    playOnce: state.playOnce,
    loop: activeLoop(),
    repeatedIsRepeating: currentRepeating() === state.repeated,
    repeatingMode: state.repeatingMode,
    pausedAfter: state.pausedAfter,
  });
  state.playOnce = frame.playOnce;
  state.pausedAfter = frame.pausedAfter;
  const action = frame.action;
  if (action?.kind === "stop") {
    video.pause();
    video.currentTime = action.at;
    return;
  }
  if (action?.kind === "loop-end") takeLoopEnd();
  if (action?.kind === "pause") {
    video.currentTime = action.at;
    startRepeatingPause(action.length, () => {
      if (!activeLoop()) play();
    });
  }
  if (watcherWanted()) state.frame = requestAnimationFrame(watch);
}

export function updateWatcher() {
  if (!video) return;
  if (!watcherWanted()) {
    stopWatcher();
    return;
  }
  if (state.frame === null) state.frame = requestAnimationFrame(watch);
}

// Playback from a line click in dictation mode: the sentence plays once.
export function playSentenceOnce(index) {
  const sentences = currentSentences();
  state.playOnce = { start: sentences[index].start, end: sentenceEnd(sentences, index) };
}

// Everything that lives only while this file plays.
export function resetSentencePlayback() {
  cancelRepeatingPause();
  stopWatcher();
  state.playOnce = null;
  state.modelPlayOnce = -1;
  state.pausedAfter = -1;
  state.repeated = -1;
  state.earlierRate = null;
}

export function toggleRepeatingMode() {
  state.repeatingMode = !state.repeatingMode;
  try {
    localStorage.setItem(SENTENCE_PAUSE_KEY, state.repeatingMode ? "on" : "off");
  } catch {
    // Storage refused: the mode lasts for the page.
  }
  state.pausedAfter = -1;
  if (!state.repeatingMode) cancelRepeatingPause();
  updateWatcher();
  brief(state.repeatingMode ? "リピーティング：文が終わるたびに、まねして言う間を入れます" : "リピーティングを終えました");
  return state.repeatingMode;
}

export function initSentenceStudy() {
  video = requireElement("#video");
  try {
    state.repeatingMode = localStorage.getItem(SENTENCE_PAUSE_KEY) === "on";
  } catch {
    state.repeatingMode = false;
  }
  video.addEventListener("play", () => {
    cancelRepeatingPause();
    updateWatcher();
  });
  video.addEventListener("pause", stopWatcher);
}
