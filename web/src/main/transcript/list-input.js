// Clicks, drags and right-clicks in the transcript list: play from a
// sentence, blank or uncover words, drag over words to blank them all, and
// hand row tools and right-clicks to the page parts that own them.
import { translateText } from "../../i18n/index.js";
import { inDesktopShell } from "../../shell/core.js";
import { markStudyAction } from "../browser/index.js";
import { requireElement } from "../dom.js";
import { baseName } from "../media-kinds.js";
import { openState } from "../open-state.js";
import { askPageHooks, runPageHooks } from "../page-hooks.js";
import { isMediaReady } from "../refresh-controls.js";
import { BRIEF_STATUS_MS, setStatus } from "../status-line.js";
import { blanksOf, commitBlanks, currentBlanks } from "./blanks.js";
import { toggleBlanks } from "./blanks-store.js";
import { spanWordIndexes } from "./cloze.js";
import { holdRenderedRows, lineElement, renderTranscriptLine, updateActiveLine } from "./list-view.js";
import { toolName } from "./row-tools.js";
import { forgetRevealed, isRevealed, reveal, transcriptSentences } from "./state.js";

const WORD_SPAN = ".cloze-word, .cloze-blank";

let list = null;
let video = null;
let swallowClick = false;
// {row, from, to, moved} while a drag over words runs.
let selection = null;

const rowOf = (element) => Number(element?.dataset.index);
const sentenceAt = (row) => (Number.isInteger(row) ? (transcriptSentences()[row] ?? null) : null);
const fileName = () => (openState.currentPath ? baseName(openState.currentPath) : String(openState.mediaKey ?? ""));

export function initListInput() {
  list = requireElement("#audio-transcript-list");
  video = requireElement("#video");
  list.addEventListener("click", onClick);
  list.addEventListener("pointerdown", onPointerDown);
  list.addEventListener("pointerover", onPointerOver);
  window.addEventListener("pointerup", onPointerUp);
  window.addEventListener("pointercancel", () => endSelection());
  list.addEventListener("contextmenu", onContextMenu);
}

// Plays from a sentence of the list (when the media has its metadata).
export function playSentence(row) {
  const sentence = sentenceAt(row);
  if (!sentence || !isMediaReady()) return;
  markStudyAction();
  runPageHooks("transcript-sentence-play", row);
  video.currentTime = sentence.start;
  video.play().catch(() => {});
  updateActiveLine();
  setStatus(
    askPageHooks("transcript-dictation-mode")
      ? translateText("この文を1回再生します")
      : translateText("{0}番目の文から再生します", row + 1),
    BRIEF_STATUS_MS,
  );
}

function blankedStatus(text) {
  setStatus(translateText("空欄にしました「{0}」（復習タブで復習できます）", text), BRIEF_STATUS_MS);
}

// A click on a word or blank of a line; answers whether it was handled.
function toggleBlankAt(row, span) {
  const sentence = sentenceAt(row);
  const words = spanWordIndexes(span.dataset);
  if (!sentence || words.length === 0) return false;
  const fileKey = openState.mediaKey;
  if (!fileKey) {
    setStatus(translateText("空欄はファイルを開いているときに作れます"), BRIEF_STATUS_MS);
    return true;
  }
  const first = words[0];
  const blanked = blanksOf(fileKey, sentence).has(first);
  if (blanked && !isRevealed(row, first)) {
    reveal(row, first);
    renderTranscriptLine(row);
    markStudyAction();
    return true;
  }
  commitBlanks(toggleBlanks(currentBlanks(), fileKey, fileName(), sentence, words, !blanked));
  forgetRevealed(row, words);
  renderTranscriptLine(row);
  markStudyAction();
  const text = span.textContent;
  setStatus(
    blanked ? translateText("空欄を戻しました「{0}」", text) : translateText("空欄にしました「{0}」（復習タブで復習できます）", text),
    BRIEF_STATUS_MS,
  );
  return true;
}

function onClick(event) {
  if (swallowClick) {
    swallowClick = false;
    event.preventDefault();
    return;
  }
  const tool = event.target.closest(".audio-transcript-tool");
  if (tool && list.contains(tool)) {
    askPageHooks("transcript-row-tool", toolName(tool), rowOf(tool), tool);
    return;
  }
  const line = event.target.closest(".audio-transcript-line");
  if (!line || !list.contains(line)) return;
  const row = rowOf(line);
  const onTime = event.target.closest(".audio-transcript-time") !== null;
  if (!onTime && askPageHooks("transcript-line-hidden", row)) {
    runPageHooks("transcript-reveal-row", row);
    return;
  }
  const word = onTime ? null : event.target.closest(WORD_SPAN);
  if (word && toggleBlankAt(row, word)) return;
  playSentence(row);
}

function markSelecting() {
  const line = lineElement(selection.row);
  if (!line) return;
  const low = Math.min(selection.from, selection.to);
  const high = Math.max(selection.from, selection.to);
  const wide = selection.moved && high > low;
  for (const span of line.querySelectorAll(WORD_SPAN)) {
    const on = wide && spanWordIndexes(span.dataset).some((index) => index >= low && index <= high);
    span.classList.toggle("is-selecting", on);
  }
}

function onPointerDown(event) {
  if (event.button !== 0) return;
  const span = event.target.closest(WORD_SPAN);
  const line = span?.closest(".audio-transcript-line");
  if (!span || !line) return;
  const row = rowOf(line);
  if (askPageHooks("transcript-line-hidden", row)) return;
  const words = spanWordIndexes(span.dataset);
  if (words.length === 0) return;
  selection = { row, from: words[0], to: words.at(-1), moved: false };
  holdRenderedRows(true);
}

function onPointerOver(event) {
  const plain = event.target.closest?.(".audio-transcript-line.is-plain");
  if (plain && list.contains(plain)) renderTranscriptLine(rowOf(plain), true);
  if (!selection) return;
  const span = event.target.closest(WORD_SPAN);
  const line = span?.closest(".audio-transcript-line");
  if (!span || !line || rowOf(line) !== selection.row) return;
  const words = spanWordIndexes(span.dataset);
  if (words.length === 0) return;
  selection.moved = true;
  selection.to = words[0] < selection.from ? words[0] : words.at(-1);
  markSelecting();
}

function endSelection() {
  if (!selection) return null;
  const ended = selection;
  selection = null;
  holdRenderedRows(false);
  for (const span of lineElement(ended.row)?.querySelectorAll(".is-selecting") ?? []) {
    span.classList.remove("is-selecting");
  }
  return ended;
}

function onPointerUp() {
  const ended = endSelection();
  if (!ended || !ended.moved || ended.from === ended.to) return;
  swallowClick = true;
  // A release outside the list sends no click to swallow.
  setTimeout(() => {
    swallowClick = false;
  }, 0);
  const fileKey = openState.mediaKey;
  const sentence = sentenceAt(ended.row);
  if (!sentence) return;
  if (!fileKey) {
    setStatus(translateText("空欄はファイルを開いているときに作れます"), BRIEF_STATUS_MS);
    return;
  }
  const low = Math.min(ended.from, ended.to);
  const high = Math.max(ended.from, ended.to);
  const words = Array.from({ length: high - low + 1 }, (_, i) => low + i);
  forgetRevealed(ended.row, words);
  commitBlanks(toggleBlanks(currentBlanks(), fileKey, fileName(), sentence, words, true));
  renderTranscriptLine(ended.row);
  markStudyAction();
  const first = [...(lineElement(ended.row)?.querySelectorAll(WORD_SPAN) ?? [])].find((span) =>
    spanWordIndexes(span.dataset).includes(low),
  );
  blankedStatus(first?.textContent ?? "");
}

function onContextMenu(event) {
  if (!inDesktopShell()) return;
  const target = event.target.closest(".audio-transcript-line, .audio-transcript-tool");
  if (!target || !list.contains(target)) return;
  const row = rowOf(target);
  if (!sentenceAt(row)) return;
  if (askPageHooks("transcript-line-context", row, { x: event.clientX, y: event.clientY })) event.preventDefault();
}
