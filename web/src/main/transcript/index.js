// The transcript of the main page: the list of the open file's sentences
// that follows playback, the captions over the video, the blanks, and the
// transcript companions read when a file opens. Other page parts use the
// exports below and join through the transcript seams of page-hooks.js.
import { laterServices } from "../browser/index.js";
import { addPageHook, runPageHooks } from "../page-hooks.js";
import { requireElement } from "../dom.js";
import { refreshControls } from "../refresh-controls.js";
import { initBlanks } from "./blanks.js";
import { initCaptionOverlay, updateCaptionOverlay } from "./caption-overlay.js";
import { initListInput } from "./list-input.js";
import { initListView, refreshRenderedLines, renderTranscriptList } from "./list-view.js";
import { applyStudyPanel, initPlacement, listIsShown, toggleStudyPanel, videoStudyApplies } from "./placement.js";
import {
  initTranscriptPanel, openTranscriptPanel, showFfmpegProgress, transcriptionPanelOpen, transcriptionRunning,
} from "./panel.js";
import { cachedSegments } from "./segment-cache.js";
import {
  emptySentences, loadCaptionFlag, replaceJapaneseLines, replaceSentences, setCaptionJa as storeCaptionJa,
  transcriptSentences,
} from "./state.js";
import { parseSubtitleText } from "./subtitle-text.js";

export { tokenizeWords, wordList } from "./words.js";
export { buildSrtText, parseSubtitleText } from "./subtitle-text.js";
export { companionPath } from "../browser/index.js";
export {
  BLANKS_KEY, blankedSentenceCount, blankedWords, remapBlanks, removeBlankedSentence, toggleBlanks,
} from "./blanks-store.js";
export { commitBlanks, currentBlanks } from "./blanks.js";
export { appendCloze } from "./line-view.js";
export { clozePieces, spanWordIndexes } from "./cloze.js";
export {
  activeTranscriptRow, lineElement, renderTranscriptLine, renderTranscriptList, renderedRows, rowElement,
} from "./list-view.js";
export { playSentence } from "./list-input.js";
export { markRepeat } from "./row-tools.js";
export { cacheSegments, cachedSegments } from "./segment-cache.js";
export { captionJaOn, japaneseLines, transcriptSentences } from "./state.js";
export { updateCaptionOverlay } from "./caption-overlay.js";
export {
  openTranscriptPanel, setTranscriptProgress, startTranscription, storedTranscriptLanguage, transcriptionRunning,
} from "./panel.js";

function redraw() {
  renderTranscriptList();
  updateCaptionOverlay();
}

// Replaces the open file's transcript with these segments.
export function setTranscript(segments) {
  replaceSentences(segments);
  runPageHooks("transcript-replaced");
  redraw();
  runPageHooks("transcript-changed", "sentences");
}

export function clearTranscript() {
  emptySentences();
  runPageHooks("transcript-replaced");
  redraw();
  runPageHooks("transcript-changed", "sentences");
}

// Japanese lines paired with the sentences by position, or null.
export function setJapaneseLines(lines) {
  replaceJapaneseLines(lines);
  redraw();
  runPageHooks("transcript-changed", "japanese");
}

export function setCaptionJa(on) {
  storeCaptionJa(on);
  redraw();
  runPageHooks("transcript-changed", "caption-flag");
}

function onFileOpening({ kind, path }) {
  clearTranscript();
  const cached = kind === "video" && path ? cachedSegments(path) : null;
  if (cached) setTranscript(cached);
}

// The companion loading of the file browser pages reads X.srt and X.ja.srt
// and shows them through this service.
const companionService = {
  parseTranscriptSrt: parseSubtitleText,
  showTranscript: setTranscript,
  showTranscriptTranslation: setJapaneseLines,
  shownTranscript: transcriptSentences,
  hasTranscriptInMemory: (path) => cachedSegments(path) !== null,
};

function refreshLayout(_facts, states) {
  if (applyStudyPanel()) redraw();
  const run = document.getElementById("audio-transcript-run");
  if (run) run.disabled = states.transcriptRunDisabled;
}

// The toolbar's transcript action opens the transcription panel, or shows
// or hides the study panel of a video open in the study listening mode.
function onToolbarAction(id) {
  if (id !== "transcript") return false;
  if (videoStudyApplies()) {
    toggleStudyPanel();
    refreshControls();
  } else {
    openTranscriptPanel();
  }
  return true;
}

export function initTranscript() {
  loadCaptionFlag();
  initBlanks();
  initPlacement();
  initListView(listIsShown);
  initListInput();
  initCaptionOverlay();
  const video = requireElement("#video");
  video.addEventListener("timeupdate", updateCaptionOverlay);
  video.addEventListener("seeked", updateCaptionOverlay);
  addPageHook("file-opening", onFileOpening);
  addPageHook("back-to-list", clearTranscript);
  addPageHook("refresh-layout", refreshLayout);
  addPageHook("toolbar-action", onToolbarAction);
  addPageHook("open-transcription-dialog", openTranscriptPanel);
  addPageHook("control-facts", (facts) => {
    facts.transcriptionRunning = transcriptionRunning();
    facts.transcriptionDialogOpen = transcriptionPanelOpen();
  });
  addPageHook("transcription-running", transcriptionRunning);
  addPageHook("ffmpeg-progress", showFfmpegProgress);
  initTranscriptPanel({ setTranscript, setCaptionJa });
  addPageHook("blanks-changed", refreshRenderedLines);
  laterServices.transcript = companionService;
  redraw();
}
