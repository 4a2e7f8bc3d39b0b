// The sidebar of the image stage: the images of the open image's folder,
// with previous and next image. The list is not fetched again while the
// next image opened lies in the same folder.
import { translateText } from "../../i18n/index.js";
import { inDesktopShell, invoke } from "../../shell/core.js";
import { requireElement } from "../dom.js";
import { errorText } from "../error-text.js";
import { fileVersions, versionedAssetUrl } from "../file-versions.js";
import { samePath } from "../media-kinds.js";
import { openState } from "../open-state.js";
import { refreshControls } from "../refresh-controls.js";
import { openMediaPath, pathBeingOpened } from "../show-media.js";
import { consumeSuppressedClick, noteOpeningClick } from "./click-guard.js";
import { icon } from "./icons.js";
import { imageThumbnails } from "./image-thumbnails.js";
import { imageListPicture, isThumbnailableImage } from "./item-rules.js";
import { keepSourceWhileNear } from "./picture-keeper.js";
import { currentIndex, folderPart, nearestWaiting, stepTarget } from "./playlist-rules.js";
import { clearSelection, paintSelection, pruneSelection, selectWithModifiers } from "./selection.js";

const PICTURE_WORKERS = 2;
// How far beyond the strip's view an item counts as near it: one view's
// height above and below.
const NEAR_VIEW = "100% 0px";
// How far beyond the strip's view a picture keeps its source: two views
// above and below. Further away it gives its source up and takes it again
// as it comes back, so that the web process holds the pixels of a band of
// pictures however many images the list has shown.
const KEEP_VIEW = "200% 0px";
// A picture drawn from the file itself (the formats the back end makes no
// thumbnails of) holds a whole photo's decoded pixels, and the web engine's
// decoders keep more beside them: such a picture keeps its source only
// within the strip's view, which is the sidebar's whole box (see
// `stripViewMargin`).
// While arrow keys step through the list with less than this between them,
// a picture drawn from its file that comes into the strip's view waits, and
// takes its source once the keys pause: the decode of a picture that the
// next presses scrolled away again stayed held by the web engine.
const STEP_PAUSE_MS = 300;

let sidebar = null;
let list = null;
let hint = null;
let prevButton = null;
let nextButton = null;
let items = [];
let folder = null;
let request = 0;
// The index of the open image in `items`, or -1.
let currentItem = -1;
let pictureLoader = null;
// Watch the list's pictures against KEEP_VIEW, or the strip's view for
// pictures drawn from their files; `keptSources` holds each picture's
// source, given up or not.
let pictureKeeper = null;
let filePictureKeeper = null;
let filePictureMargin = null;
const keptSources = new WeakMap();
// When the last step was asked for, and the pictures drawn from files that
// wait for the keys to pause.
let lastStepAt = -Infinity;
const picturesAfterSteps = new Set();
let pauseTimer = 0;

export function initImagePlaylist() {
  sidebar = requireElement("#image-sidebar");
  list = requireElement("#image-playlist-list");
  hint = requireElement("#image-playlist-hint");
  prevButton = requireElement("#image-prev-button");
  nextButton = requireElement("#image-next-button");
  prevButton.addEventListener("click", () => stepImage(-1));
  nextButton.addEventListener("click", () => stepImage(1));
  list.addEventListener("click", onListClick);
  pictureKeeper = new IntersectionObserver(keepNearPictures, { root: sidebar, rootMargin: KEEP_VIEW });
  fitFilePictureKeeper();
  fileVersions.onChange(redrawItemPicture);
}

// An observer rooted at the sidebar sees only its content box, while the
// items scroll under its padding too: in the desktop shell the top 48 px lie
// under the window buttons and show the items there. The margin of the
// strip's view is the sidebar's padding, so that a picture with any part in
// sight counts as in view.
function stripViewMargin() {
  const style = getComputedStyle(sidebar);
  return [style.paddingTop, style.paddingRight, style.paddingBottom, style.paddingLeft].join(" ");
}

// Watches the pictures drawn from their files against the strip's view as
// the sidebar's padding now stands (the page frame sets it after start-up).
function fitFilePictureKeeper() {
  const margin = stripViewMargin();
  if (margin === filePictureMargin) return;
  filePictureKeeper?.disconnect();
  filePictureKeeper = new IntersectionObserver(keepNearFilePictures, { root: sidebar, rootMargin: margin });
  filePictureMargin = margin;
}

function keepNearPictures(entries) {
  for (const { target, isIntersecting } of entries) keepSourceWhileNear(target, isIntersecting, keptSources.get(target));
}

function keepNearFilePictures(entries) {
  const stepping = performance.now() - lastStepAt < STEP_PAUSE_MS;
  for (const { target, isIntersecting } of entries) {
    if (isIntersecting && stepping) {
      picturesAfterSteps.add(target);
    } else {
      picturesAfterSteps.delete(target);
      keepNearPictures([{ target, isIntersecting }]);
    }
  }
  if (picturesAfterSteps.size > 0) waitForStepPause();
}

function waitForStepPause() {
  clearTimeout(pauseTimer);
  pauseTimer = setTimeout(() => {
    if (performance.now() - lastStepAt < STEP_PAUSE_MS) {
      waitForStepPause();
      return;
    }
    const waiting = [...picturesAfterSteps].filter((thumb) => thumb.isConnected);
    picturesAfterSteps.clear();
    keepNearPictures(waiting.map((target) => ({ target, isIntersecting: true })));
  }, Math.max(0, lastStepAt + STEP_PAUSE_MS - performance.now()));
}

export function imagePlaylistFolder() {
  return folder;
}

// Whether the list holds the image `path`.
export function imageListHolds(path) {
  return currentIndex(items, path, samePath) >= 0;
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

// Steps from the image being opened, when a step or a click has asked for
// one that is not open yet, else from the open image.
export function stepImage(step) {
  if (!usable()) return;
  const index = currentIndex(items, pathBeingOpened() ?? openState.currentPath, samePath);
  if (index < 0) return;
  lastStepAt = performance.now();
  openMediaPath(items[stepTarget(index, step, items.length)].path);
}

export function refreshImageArrows(enabled) {
  prevButton.disabled = !enabled;
  nextButton.disabled = !enabled;
}

// An item's picture, loaded when the item comes near the strip's view, its
// source given once its keeper sees it; without a source outside the
// desktop shell.
function listPicture(item, src) {
  const thumb = document.createElement("img");
  thumb.className = "image-playlist-thumb";
  thumb.alt = "";
  thumb.loading = "lazy";
  thumb.draggable = false;
  if (src) {
    keptSources.set(thumb, src);
    (isThumbnailableImage(item.name) ? pictureKeeper : filePictureKeeper).observe(thumb);
  }
  return thumb;
}

// The picture an item shows with the thumbnail answer `known` and the file's
// own address, once its version is known.
const itemPicture = (item, known) =>
  imageListPicture(item.name, known, fileVersions.known(item.path) ? versionedAssetUrl(item.path) : undefined);

// The picture an item shows once its thumbnail answer, or else its file's
// version, has been asked for.
async function askedPicture(item) {
  if (isThumbnailableImage(item.name)) return itemPicture(item, await imageThumbnails.ask(item.path));
  await fileVersions.refresh(item.path);
  return imageListPicture(item.name, undefined, versionedAssetUrl(item.path));
}

function iconPicture() {
  const slot = document.createElement("span");
  slot.className = "image-playlist-thumb is-icon";
  slot.append(icon("media"));
  return slot;
}

// Adds {button, item, index} to `waiting` when its picture waits for the
// back end's thumbnail answer.
function drawItem(item, index, waiting) {
  const button = document.createElement("button");
  button.type = "button";
  button.className = "image-playlist-item";
  button.title = item.path;
  button.dataset.path = item.path;
  button.dataset.kind = "file";
  button.draggable = false;
  const picture = inDesktopShell() ? itemPicture(item, imageThumbnails.known(item.path)) : { kind: "picture", src: null };
  if (picture.kind === "ask") waiting.push({ button, item, index });
  const thumb = picture.kind === "picture" ? listPicture(item, picture.src) : iconPicture();
  const name = document.createElement("span");
  name.className = "image-playlist-name";
  name.textContent = item.name;
  button.append(thumb, name);
  return button;
}

// Pictures that wait for the back end's answer are asked for only as their
// items come near the strip's view, the nearest to the open image first, a
// few at a time. An image the back end refuses for its size keeps the icon:
// the page would decode all its pixels.
function stopPictureLoader() {
  pictureLoader?.observer.disconnect();
  pictureLoader = null;
}

function startPictureLoader(waiting) {
  stopPictureLoader();
  if (waiting.length === 0) return;
  const loader = { near: new Map(), byButton: new Map(), running: 0, observer: null };
  loader.observer = new IntersectionObserver((entries) => {
    for (const entry of entries) {
      const entryWaiting = loader.byButton.get(entry.target);
      if (!entryWaiting) continue;
      if (entry.isIntersecting) loader.near.set(entryWaiting.index, entryWaiting);
      else loader.near.delete(entryWaiting.index);
    }
    askNearPictures(loader);
  }, { root: sidebar, rootMargin: NEAR_VIEW });
  for (const entry of waiting) {
    loader.byButton.set(entry.button, entry);
    loader.observer.observe(entry.button);
  }
  pictureLoader = loader;
}

function askNearPictures(loader) {
  while (pictureLoader === loader && loader.running < PICTURE_WORKERS && loader.near.size > 0) {
    const entry = loader.near.get(nearestWaiting(loader.near.keys(), currentItem));
    loader.near.delete(entry.index);
    loader.byButton.delete(entry.button);
    loader.observer.unobserve(entry.button);
    loader.running += 1;
    loadWaitingPicture(entry)
      .catch((error) => console.error(error))
      .finally(() => {
        loader.running -= 1;
        askNearPictures(loader);
      });
  }
}

async function loadWaitingPicture({ button, item }) {
  const picture = await askedPicture(item);
  if (!button.isConnected || picture.kind !== "picture") return;
  button.querySelector(".image-playlist-thumb").replaceWith(listPicture(item, picture.src));
}

// A listed picture whose file's version has changed (a save over it,
// another program) is drawn again: at once from its new address, or from
// its new thumbnail answer once that is asked for. An item still waiting
// for its answer gets it from its own ask.
function redrawItemPicture(path) {
  const index = items.findIndex((item) => samePath(item.path, path));
  const thumb = index < 0 ? null : list.children[index]?.querySelector(".image-playlist-thumb");
  if (!thumb || !keptSources.has(thumb)) return;
  const item = items[index];
  const picture = itemPicture(item, imageThumbnails.known(path));
  if (picture.kind === "picture" && keptSources.get(thumb) === picture.src) return;
  pictureKeeper.unobserve(thumb);
  filePictureKeeper.unobserve(thumb);
  thumb.replaceWith(picture.kind === "picture" ? listPicture(item, picture.src) : iconPicture());
  if (picture.kind === "ask") {
    loadWaitingPicture({ button: list.children[index], item }).catch((error) => console.error(error));
  }
}

function drawList() {
  const waiting = [];
  pictureKeeper.disconnect();
  filePictureKeeper.disconnect();
  fitFilePictureKeeper();
  list.replaceChildren(...items.map((item, index) => drawItem(item, index, waiting)));
  highlightCurrentImage();
  pruneSelection("images");
  paintSelection();
  startPictureLoader(waiting);
}

export function highlightCurrentImage() {
  let current = null;
  currentItem = -1;
  for (const [index, item] of [...list.querySelectorAll(".image-playlist-item")].entries()) {
    const on = !!openState.currentPath && samePath(item.dataset.path, openState.currentPath);
    item.classList.toggle("is-current", on);
    if (on) {
      current = item;
      currentItem = index;
    }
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
  stopPictureLoader();
  items = [];
  folder = null;
  currentItem = -1;
  pictureKeeper.disconnect();
  filePictureKeeper.disconnect();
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
  stopPictureLoader();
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
