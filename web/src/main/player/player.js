// The player controls of the main page: playback, the eight-row seek bar and
// waveform, markers, resume, toolbar, shortcuts, the settings dialog and the
// stage chrome. initPlayer joins them to the page's open, refresh and
// back-to-list cycle.
import { translateText } from "../../i18n/index.js";
import { requireElement } from "../dom.js";
import { showFullscreenState } from "../fullscreen-indicator.js";
import { openState } from "../open-state.js";
import { addPageHook } from "../page-hooks.js";
import { setStatus } from "../status-line.js";
import { resetForOpenedFile } from "./file-reset.js";
import { handleKeydown } from "./keyboard.js";
import { initLaunchers } from "./launchers.js";
import { applyListeningPanels, initListeningMode } from "./listening-mode.js";
import { loadListeningMode } from "./listening-state.js";
import { initMarkers, refreshMarkers } from "./markers.js";
import { closePlaybackMenu, initPlaybackMenu, onMediaPresence } from "./playback-menu.js";
import {
  checkLoopEnd,
  clearLoopAB,
  initLoops,
  refreshLoopButtons,
  restartLoopAtEnd,
  setLoopAll,
} from "./loops.js";
import { initPlayback, refreshPlaybackControls, refreshTimeDisplay, stopReverse } from "./playback.js";
import {
  applyPendingResume,
  initResume,
  periodicSave,
  readVideoPosition,
  saveAtEnd,
  savePlaybackPosition,
} from "./resume.js";
import { initSeekRowsInput } from "./seek-rows-input.js";
import { initSeekRowsFit } from "./seek-rows-fit.js";
import { initSeekRows, refreshSeekForm } from "./seek-rows-view.js";
import { closeSettings, initSettingsDialog } from "./settings-dialog.js";
import { initShortcuts, refreshShortcutHints, renderShortcutList } from "./shortcuts.js";
import { isQuotaError, reportWriteFailuresWith } from "./stored.js";
import { initToolbar, relayToolbar, setToolbarEditing, toolbarEditing } from "./toolbar.js";
import { initToolbarActions, runAction } from "./toolbar-actions.js";
import { fitVideo, initVideoFit, refitVideo } from "./video-fit.js";
import { initVolume, refreshVolumeDisplay } from "./volume.js";
import { analyseWaveform, clearWaveform, initWaveformAnalysis } from "./waveform-analysis.js";

// A refused write of a store stays on the status line until the next message.
function showWriteFailure(error) {
  setStatus(
    translateText(
      isQuotaError(error)
        ? "保存領域がいっぱいのため、設定や再生位置を保存できませんでした"
        : "設定や再生位置を保存できませんでした",
    ),
  );
}

// The renewals of the common refresh, in their order.
function refreshPlayer() {
  refreshPlaybackControls(toolbarEditing());
  refreshSeekForm();
  refreshVolumeDisplay();
  // The full-screen button renews its label and title from the shown state.
  showFullscreenState(document.body.classList.contains("is-window-fullscreen"));
  refreshLoopButtons();
  refreshTimeDisplay();
  // Redraws the marker pins and then the loop display.
  refreshMarkers();
}

function leaveForList() {
  closeSettings();
  closePlaybackMenu();
  clearWaveform();
  clearLoopAB(false);
  setLoopAll(false, false);
  stopReverse(false);
}

function joinPageCycle() {
  addPageHook("leave-file", savePlaybackPosition);
  addPageHook("file-opening", resetForOpenedFile);
  addPageHook("media-loading", ({ kind, path }) => {
    if (kind === "video" && path) openState.pendingVideoResume = readVideoPosition(path);
  });
  addPageHook("media-opened", ({ kind, url, path, browserFile }) => {
    if (kind === "audio") analyseWaveform(url, path, browserFile);
  });
  addPageHook("metadata-loaded", () => {
    fitVideo();
    applyPendingResume();
  });
  addPageHook("control-facts", (facts) => {
    facts.toolbarEditing = toolbarEditing();
  });
  addPageHook("refresh", refreshPlayer);
  addPageHook("media-presence", onMediaPresence);
  addPageHook("back-to-list", leaveForList);
  addPageHook("refit-video", refitVideo);
  addPageHook("leave-toolbar-editing", () => {
    if (toolbarEditing()) setToolbarEditing(false);
  });
}

// The media element's events of the player, each in its order.
function listenToMedia(video) {
  video.addEventListener("timeupdate", () => {
    checkLoopEnd();
    refreshTimeDisplay();
    periodicSave();
  });
  video.addEventListener("pause", savePlaybackPosition);
  video.addEventListener("ended", () => {
    saveAtEnd();
    restartLoopAtEnd();
  });
  video.addEventListener("durationchange", fitVideo);
}

function listenToWindow() {
  window.addEventListener("keydown", handleKeydown);
  window.addEventListener("resize", () => {
    refitVideo();
    relayToolbar();
  });
  window.addEventListener("pagehide", savePlaybackPosition);
  window.addEventListener("beforeunload", savePlaybackPosition);
}

export function initPlayer() {
  reportWriteFailuresWith(showWriteFailure);
  loadListeningMode();
  initResume();
  initSeekRows();
  initSeekRowsFit();
  initWaveformAnalysis();
  initListeningMode();
  initVolume();
  initPlayback();
  initLoops();
  initSeekRowsInput();
  initMarkers();
  initToolbarActions();
  initShortcuts();
  initPlaybackMenu();
  initSettingsDialog();
  initVideoFit(refreshMarkers);
  initLaunchers();
  joinPageCycle();
  listenToMedia(requireElement("#video"));
  listenToWindow();

  initToolbar(runAction);
  renderShortcutList();
  refreshShortcutHints();
  applyListeningPanels();
}
