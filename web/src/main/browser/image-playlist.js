// The sidebar of the image stage: the images of the open image's folder,
// with previous and next image. The list is not fetched again while the
// next image opened lies in the same folder.
import { translateText } from "../../i18n/index.js";
import { assetUrl, inDesktopShell, invoke } from "../../shell/core.js";
import { requireElement } from "../dom.js";
import { errorText } from "../error-text.js";
import { samePath } from "../media-kinds.js";
import { openState } from "../open-state.js";
import { refreshControls } from "../refresh-controls.js";
import { openMediaPath } from "../show-media.js";
import { consumeSuppressedClick, noteOpeningClick } from "./click-guard.js";
import { icon } from "./icons.js";
import { imageThumbnails } from "./image-thumbnails.js";
import { imageListPicture } from "./item-rules.js";
import { currentIndex, folderPart, stepTarget } from "./playlist-rules.js";
import { clearSelection, paintSelection, pruneSelection, selectWithModifiers } from "./selection.js";
import { runWorkers } from "./task-pool.js";

const PICTURE_WORKERS = 2;

let list = null;
let hint = null;
let prevButton = null;
let nextButton = null;
let items = [];
let folder = null;
let request = 0;

export function initImagePlaylist() {
  list = requireElement("#image-playlist-list");
  hint = requireElement("#image-playlist-hint");
  prevButton = requireElement("#image-prev-button");
  nextButton = requireElement("#image-next-button");
  prevButton.addEventListener("click", () => stepImage(-1));
  nextButton.addEventListener("click", () => stepImage(1));
  list.addEventListener("click", onListClick);
}

export function imagePlaylistFolder() {
  return folder;
}

function showHint(text) {
  hint.textContent = text;
  hint.hidden = text === null;
}

function usable() {
  return openState.image && inDesktopShell() && !!openState.currentPath && items.length > 1;
}

// Whether the arrows can step: the list holds the open image and another.
export function imageListCanStep() {
  return usable() && currentIndex(items, openState.currentPath, samePath) >= 0;
}

export function stepImage(step) {
  if (!usable()) return;
  const index = currentIndex(items, openState.currentPath, samePath);
  if (index < 0) return;
  openMediaPath(items[stepTarget(index, step, items.length)].path);
}

export function refreshImageArrows(enabled) {
  prevButton.disabled = !enabled;
  nextButton.disabled = !enabled;
}

// The image file itself, loaded when the item comes near the strip's view.
function filePicture(path) {
  const thumb = document.createElement("img");
  thumb.className = "image-playlist-thumb";
  thumb.alt = "";
  thumb.loading = "lazy";
  thumb.draggable = false;
  if (inDesktopShell()) thumb.src = assetUrl(path);
  return thumb;
}

function iconPicture() {
  const slot = document.createElement("span");
  slot.className = "image-playlist-thumb is-icon";
  slot.append(icon("media"));
  return slot;
}

// Adds the item to `waiting` when its picture waits for the back end's
// thumbnail answer.
function drawItem(item, waiting) {
  const button = document.createElement("button");
  button.type = "button";
  button.className = "image-playlist-item";
  button.title = item.path;
  button.dataset.path = item.path;
  button.dataset.kind = "file";
  button.draggable = false;
  const picture = inDesktopShell() ? imageListPicture(item.name, imageThumbnails.known(item.path)) : "file";
  if (picture === "ask") waiting.push({ button, item });
  const thumb = picture === "file" ? filePicture(item.path) : iconPicture();
  const name = document.createElement("span");
  name.className = "image-playlist-name";
  name.textContent = item.name;
  button.append(thumb, name);
  return button;
}

// An image the back end refuses for its size keeps the icon: the page would
// decode all its pixels.
function loadWaitingPictures(waiting) {
  const serial = request;
  const stale = () => serial !== request;
  return runWorkers(waiting, PICTURE_WORKERS, async ({ button, item }) => {
    const known = await imageThumbnails.ask(item.path);
    if (stale() || !button.isConnected || imageListPicture(item.name, known) !== "file") return;
    button.querySelector(".image-playlist-thumb").replaceWith(filePicture(item.path));
  }, stale);
}

function drawList() {
  const waiting = [];
  list.replaceChildren(...items.map((item) => drawItem(item, waiting)));
  highlightCurrentImage();
  pruneSelection("images");
  paintSelection();
  loadWaitingPictures(waiting);
}

export function highlightCurrentImage() {
  let current = null;
  for (const item of list.querySelectorAll(".image-playlist-item")) {
    const on = !!openState.currentPath && samePath(item.dataset.path, openState.currentPath);
    item.classList.toggle("is-current", on);
    if (on) current = item;
  }
  current?.scrollIntoView({ block: "nearest", inline: "nearest" });
}

function onListClick(event) {
  const item = event.target instanceof Element ? event.target.closest(".image-playlist-item") : null;
  if (!item || !list.contains(item)) return;
  if (consumeSuppressedClick()) return;
  const path = item.dataset.path;
  if (event.ctrlKey || event.metaKey || event.shiftKey) {
    selectWithModifiers(event, path, "images");
    return;
  }
  clearSelection();
  if (samePath(path, openState.currentPath)) return;
  noteOpeningClick();
  openMediaPath(path);
}

function forget(hintText) {
  request += 1;
  items = [];
  folder = null;
  list.replaceChildren();
  showHint(hintText);
}

export async function loadImagePlaylist(path) {
  if (!path || !inDesktopShell()) {
    forget(translateText("フォルダ一覧は、アプリからファイルを開いたときに表示されます。"));
    return;
  }
  let listed;
  if (folder !== null && samePath(path, folder)) {
    listed = folder;
  } else {
    listed = folderPart(path);
    if (folder !== null && samePath(listed, folder) && items.length > 0) {
      highlightCurrentImage();
      return;
    }
  }
  const serial = ++request;
  items = [];
  folder = listed;
  showHint(translateText("読み込み中…"));
  let answer;
  try {
    answer = await invoke("list_image_files", { path });
  } catch (error) {
    if (serial !== request) return;
    forget(errorText(error, translateText("フォルダ内の画像一覧を取得できませんでした。")));
    refreshControls();
    return;
  }
  if (serial !== request) return;
  items = (Array.isArray(answer) ? answer : [])
    .filter((item) => item && typeof item.path === "string")
    .map((item) => ({ path: item.path, name: String(item.name ?? "") }));
  drawList();
  showHint(items.length === 0 ? translateText("このフォルダに画像ファイルがありません。") : null);
  refreshControls();
}

export function clearImagePlaylist() {
  forget(null);
}
