// The pages of the files subsystem in the main window: the file browser, the
// file operations, the playlists and history, the text stage and memo, the
// thumbnails and details, and the cursor previews. `initFileBrowserPages`
// looks up their elements, joins them to the page's open and back-to-list
// cycle, and inside the desktop shell starts the browser.
import { inDesktopShell } from "../../shell/core.js";
import { addPageHook } from "../page-hooks.js";
import { audioPlaylistPaths, clearAudioPlaylist, initAudioPlaylist, loadAudioPlaylist } from "./audio-playlist.js";
import { initBrowserPage, startFileBrowser } from "./browser-page.js";
import { loadAudioCompanions, loadVideoTranscriptCompanion } from "./companions.js";
import { initContextMenu } from "./context-menu.js";
import { confirmDelete, initDeleteDialog } from "./delete-dialog.js";
import { installFileKeys } from "./file-keys.js";
import { initHistoryPanel, recordHistory, showAudioPanel } from "./history-panel.js";
import {
  clearImagePlaylist,
  highlightCurrentImage,
  imageListCanStep,
  initImagePlaylist,
  loadImagePlaylist,
  refreshImageArrows,
} from "./image-playlist.js";
import { initItemVisuals } from "./item-visuals.js";
import { clearMemo, initMemo, loadMemo } from "./memo.js";
import { initNameDialog } from "./name-dialog.js";
import { browserList, drawnElementOf, initNavigation, itemDataOf, listedEntryOf, onListShown } from "./navigation.js";
import { initSelection } from "./selection.js";
import { confirmDiscardText, initTextStage, openTextStage, resetTextStage } from "./text-stage.js";

export { showFileBrowser, setShowHidden } from "./navigation.js";
export { stepAudioTrack, shuffleAudioTrack } from "./audio-playlist.js";
export { stepImage } from "./image-playlist.js";
export { scheduleMemoSave, insertMemoTimestamp } from "./memo.js";
export { confirmDelete } from "./delete-dialog.js";
export { clearSelection, currentSelection } from "./selection.js";
export { companionPath, jaCompanionPath } from "./companion-paths.js";
export { readCompanion, writeCompanion } from "./companion-files.js";
export { laterServices, markStudyAction } from "./services.js";

function onFileOpening({ kind, name, path }) {
  if (kind === "image" || kind === "cursor") {
    clearAudioPlaylist();
    showAudioPanel("list");
    clearMemo();
  } else if (kind === "audio") {
    clearImagePlaylist();
    recordHistory(name, path);
    loadAudioPlaylist(path);
  } else {
    clearImagePlaylist();
    clearAudioPlaylist();
    showAudioPanel("list");
    clearMemo();
  }
}

function onMediaOpened({ kind, mediaKey, path }) {
  if (kind === "audio") {
    loadMemo(mediaKey, path);
    loadAudioCompanions(path);
  } else {
    loadVideoTranscriptCompanion(path);
  }
}

function onImageOpened({ path }) {
  loadImagePlaylist(path);
  highlightCurrentImage();
}

function onBackToList() {
  clearAudioPlaylist();
  clearImagePlaylist();
  clearMemo();
  resetTextStage();
}

export function initFileBrowserPages() {
  initSelection();
  initNavigation();
  initBrowserPage();
  initItemVisuals(browserList(), { itemDataOf, elementOfPath: drawnElementOf, listedEntryOf });
  initContextMenu();
  initNameDialog();
  initDeleteDialog();
  initAudioPlaylist();
  initImagePlaylist();
  initHistoryPanel();
  initTextStage(confirmDelete);
  initMemo();
  installFileKeys();

  addPageHook("confirm-discard", confirmDiscardText);
  addPageHook("open-text-file", (path) => {
    openTextStage(path);
    return true;
  });
  addPageHook("close-stage-tools", resetTextStage);
  addPageHook("file-opening", onFileOpening);
  addPageHook("media-opened", onMediaOpened);
  addPageHook("image-opened", onImageOpened);
  addPageHook("back-to-list", onBackToList);
  addPageHook("list-shown", onListShown);
  addPageHook("control-facts", (facts) => {
    facts.audioList = audioPlaylistPaths();
    facts.imageListCanStep = imageListCanStep();
  });
  addPageHook("refresh", (facts, states) => refreshImageArrows(states.imageStepEnabled));

  if (inDesktopShell()) startFileBrowser();
}
