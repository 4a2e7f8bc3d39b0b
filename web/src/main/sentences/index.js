// Sentence study, dictation, shadowing, the sentence editor and the review
// tab join the transcript list and the player here, through the page seams.
import { addPageHook } from "../page-hooks.js";
import { openState } from "../open-state.js";
import { renderTranscriptList, transcriptSentences } from "../transcript/index.js";
import { applyDictationMarks, closeDictationPanel, forgetDictation, initDictation, isLineHidden, revealRow, toggleDictationPanel } from "./dictation.js";
import { dictation } from "./dictation-state.js";
import { dismissOpenGuides, guideOpen, initGuides } from "./guides.js";
import { initMicrophone, releaseMicrophone } from "./microphone.js";
import { initReview, renderReviewListWhenShown, serveReviewJump } from "./review.js";
import { refreshReviewBadge } from "./review-badge.js";
import { initReviewTab } from "./review-tab.js";
import { closeSentenceEditor, forgetSentenceEditor, openSentenceEditor } from "./sentence-editor.js";
import {
  captureSentenceKey,
  closeSentenceKeyPanel,
  dropSentenceShortcutKey,
  initSentenceKeys,
  runSentenceKey,
  sentenceKeyCapturing,
  sentenceKeyMatches,
  sentencePanelOpen,
} from "./sentence-keys.js";
import {
  cancelRepeatingPause,
  currentRepeating,
  endRepeatQuietly,
  initSentenceStudy,
  playSentenceOnce,
  repeatSentence,
  resetSentencePlayback,
  stopSentenceRepeat,
  stopWatcher,
  takeLoopEnd,
  updateWatcher,
} from "./sentence-study.js";
import { initSentenceTools, refreshSentenceTools } from "./sentence-tools.js";
import { openShadowingCard } from "./shadowing-card.js";
import { closeStudyCard, studyCardOpen } from "./study-card.js";
import { initStudyWidth, refreshStudyWidth } from "./study-width.js";
import { sentenceStudy } from "./study-state.js";
import { noteTranscriptReplaced, refreshRepeatMarks } from "./transcript-link.js";

const ROW_TOOLS = new Set(["dictation", "repeat", "edit", "shadow"]);

function onRowTool(tool, row, button) {
  switch (tool) {
    case "repeat":
      if (currentRepeating() === row) stopSentenceRepeat();
      else repeatSentence(row);
      return true;
    case "shadow":
      openShadowingCard(row, button);
      return true;
    case "edit":
      openSentenceEditor(row);
      return true;
    case "dictation":
      toggleDictationPanel(row);
      return true;
    default:
      return false;
  }
}

// Playback from a line: no pause, model or repeat of before goes on; in
// dictation mode the sentence plays once.
function onSentencePlay(row) {
  cancelRepeatingPause();
  sentenceStudy.modelPlayOnce = -1;
  endRepeatQuietly();
  if (dictation.on) playSentenceOnce(row);
  sentenceStudy.pausedAfter = -1;
}

function onTranscriptReplaced() {
  noteTranscriptReplaced();
  closeStudyCard();
  closeSentenceEditor();
  sentenceStudy.pausedAfter = -1;
  forgetDictation();
}

function onTranscriptChanged(what) {
  if (what !== "sentences") return;
  refreshSentenceTools();
  updateWatcher();
  if (transcriptSentences().length > 0) serveReviewJump();
}

function onFileOpening() {
  closeStudyCard();
  releaseMicrophone();
  resetSentencePlayback();
}

function escapeOpen() {
  return sentenceKeyCapturing() || sentencePanelOpen() || guideOpen() || studyCardOpen();
}

function onEscape() {
  if (sentencePanelOpen()) {
    closeSentenceKeyPanel();
    return;
  }
  if (dismissOpenGuides()) return;
  closeStudyCard();
}

export function initSentences() {
  initSentenceStudy();
  initGuides();
  initSentenceTools();
  initSentenceKeys();
  initDictation();
  initReview();
  initReviewTab();
  initMicrophone();
  initStudyWidth();

  addPageHook("transcript-row-tool-available", (tool) => ROW_TOOLS.has(tool));
  addPageHook("transcript-row-tool", onRowTool);
  addPageHook("transcript-sentence-play", onSentencePlay);
  addPageHook("transcript-replaced", onTranscriptReplaced);
  addPageHook("transcript-changed", onTranscriptChanged);
  addPageHook("transcript-list-rendered", () => {
    forgetSentenceEditor();
    if (dictation.panel && !dictation.panel.panel.isConnected) closeDictationPanel();
    refreshSentenceTools();
    refreshRepeatMarks();
  });
  addPageHook("transcript-line-rendered", (row, line) => {
    applyDictationMarks(line, row);
    // A row made as it comes into view gets its tools after its line.
    queueMicrotask(refreshRepeatMarks);
  });
  addPageHook("transcript-line-hidden", isLineHidden);
  addPageHook("transcript-reveal-row", revealRow);
  addPageHook("transcript-dictation-mode", () => dictation.on);
  // Checked rows show their marks on each word, so they keep word spans.
  addPageHook("transcript-line-detail", (row) => dictation.results.has(row));
  addPageHook("blanks-changed", () => {
    refreshReviewBadge();
    renderReviewListWhenShown();
  });
  addPageHook("file-opening", onFileOpening);
  addPageHook("back-to-list", onFileOpening);

  addPageHook("refresh-layout", refreshStudyWidth);

  addPageHook("loop-end", takeLoopEnd);
  addPageHook("loop-cleared", cancelRepeatingPause);
  addPageHook("loop-buttons-refreshed", refreshRepeatMarks);

  addPageHook("shortcut-key-assigned", dropSentenceShortcutKey);
  addPageHook("sentence-key-capturing", sentenceKeyCapturing);
  addPageHook("sentence-key-capture", captureSentenceKey);
  addPageHook("sentence-escape-open", escapeOpen);
  addPageHook("sentence-escape", onEscape);
  addPageHook("study-card-open", studyCardOpen);
  addPageHook("transcript-listed", () => openState.open && transcriptSentences().length > 0);
  addPageHook("sentence-key-matches", sentenceKeyMatches);
  addPageHook("sentence-key", runSentenceKey);

  // The watcher runs only for a page on show.
  document.addEventListener("visibilitychange", () => {
    if (document.hidden) stopWatcher();
    else updateWatcher();
  });
  refreshReviewBadge();
  if (dictation.on && transcriptSentences().length > 0) renderTranscriptList();
}
