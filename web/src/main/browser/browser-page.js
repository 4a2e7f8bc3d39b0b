// The file browser page: what an activated item does (a folder opens, a text
// file goes to the text stage, a cursor or media file to the player) and the
// start of the browser in the shell.
import { translateText } from "../../i18n/index.js";
import { inDesktopShell } from "../../shell/core.js";
import { isCursorName, isTextName } from "../media-kinds.js";
import { openMediaPath } from "../show-media.js";
import { setStatus } from "../status-line.js";
import { consumeSuppressedClick, installOpeningClickGuard, noteOpeningClick } from "./click-guard.js";
import { openCursorFile } from "./cursor-preview.js";
import {
  browserList,
  itemDataOf,
  loadPlaces,
  openFolder,
  openStartFolder,
  syncHiddenRadios,
  syncViewButtons,
} from "./navigation.js";
import { installFilePointerHandlers } from "./pointer-gestures.js";
import { clearSelection, selectWithModifiers } from "./selection.js";
import { openTextStage } from "./text-stage.js";

export function initBrowserPage() {
  browserList().addEventListener("click", onListClick);
  browserList().addEventListener("keydown", onListKeydown);
  installOpeningClickGuard(window);
}

export async function startFileBrowser() {
  if (!inDesktopShell()) return;
  installFilePointerHandlers();
  syncViewButtons();
  syncHiddenRadios();
  await loadPlaces();
  await openStartFolder();
}

function activate(item) {
  clearSelection();
  const name = item.name.trim();
  if (item.kind === "dir") openFolder(item.path);
  else if (/\.zip$/i.test(name)) setStatus(translateText("右クリックメニューから解凍できます"), true);
  else if (isTextName(name)) openTextStage(item.path);
  else if (isCursorName(name)) openCursorFile(item.path);
  else openMediaPath(item.path);
}

function itemUnder(target) {
  const element = target instanceof Element ? target.closest(".file-browser-item") : null;
  return element && browserList().contains(element) ? element : null;
}

function onListClick(event) {
  const element = itemUnder(event.target);
  if (!element) return;
  if (consumeSuppressedClick()) return;
  if (event.target.closest(".file-browser-size-button")) return;
  const item = itemDataOf(element);
  if (!item) return;
  if (event.ctrlKey || event.metaKey || event.shiftKey) {
    selectWithModifiers(event, item.path, "browser");
    return;
  }
  noteOpeningClick();
  activate(item);
}

function onListKeydown(event) {
  if (event.key !== "Enter" && event.key !== " ") return;
  const element = itemUnder(event.target);
  if (!element || event.target !== element) return;
  event.preventDefault();
  const item = itemDataOf(element);
  if (item) activate(item);
}

