// What each item of the file browser shows besides its name: the icon or
// thumbnail, the folder previews of the large-icons mode, and the kind cell
// with media details and sizes. Loaded after a redraw through one pool per
// redraw (item-loads.js) that gives up when the list is drawn again; cached
// per path for the life of the page, so a new filter, view mode or return to
// the list redraws at once.
// An image's thumbnail, picture and details are kept for the version of the
// file they came from (read before they are asked for): when the page reads a
// new version of a file, as a new listing does for each image it has read
// one of, its drawn item is drawn again, with the byte size the version
// carries, and they are asked for anew.
import { translateText } from "../../i18n/index.js";
import { assetUrl, inDesktopShell, invoke } from "../../shell/core.js";
import { versionSize } from "../file-version-rules.js";
import { fileVersions, versionedAssetUrl } from "../file-versions.js";
import { isCursorName, isImageName, isMediaName, isVideoName } from "../media-kinds.js";
import { DETAIL_MODES, THUMBNAIL_MODES } from "./browser-rules.js";
import { browserState } from "./browser-state.js";
import { cursorPreviewUrls, showCursorThumbnail } from "./cursor-preview.js";
import { folderSizeButton, knownFolderSize } from "./folder-sizes.js";
import { formatClock } from "./format.js";
import { cursorIcon, icon } from "./icons.js";
import { probeImageSize, withProbeLimit } from "./image-size-probe.js";
import { imageThumbnails } from "./image-thumbnails.js";
import {
  fitWithin,
  frameGrabTime,
  imageListPicture,
  isThumbnailableImage,
  kindCell,
  previewIcon,
  versionedAnswers,
} from "./item-rules.js";
import { redrawLoads } from "./item-loads.js";
import { itemWriteQueue } from "./item-writes.js";
import { pictureKeeper } from "./picture-keeper.js";
import { fitThumbnail, setThumbnail } from "./thumbnail-image.js";

const FRAME_BOX = 160;

export const videoThumbUrls = new Map();
const folderPreviews = new Map();
const mediaInfoTexts = versionedAnswers(fileVersions);
// The version of its file that a drawn item's picture came from (undefined
// when the page knew none), for the pictures that depend on it: an image's
// thumbnail answer or the image file itself.
const pictureVersions = new WeakMap();
// What the loads bring is written to the items in batches.
const itemWrites = itemWriteQueue();
// The drawn items whose picture a load is still to bring; one drawn again
// for a later redraw asks for it again (reviveItemRow).
const picturesAwaited = new WeakSet();

// Items queued by the current redraw: {element, iconSlot, item}.
let waitingImages = [];
let waitingVideos = [];
let waitingFolders = [];

let list = null;
// Look-ups of the drawn list (navigation.js): an element's item, a path's
// drawn element and a path's listed entry.
let itemDataOf = () => null;
let elementOfPath = () => null;
let listedEntryOf = () => undefined;
let refitFrame = 0;
// The pictures drawn from their files, kept only near the list's view.
let filePictures = null;

export function initItemVisuals(listElement, lookups) {
  list = listElement;
  ({ itemDataOf, elementOfPath, listedEntryOf } = lookups);
  filePictures = pictureKeeper(list);
  // Large icons fit their box whole; the box follows the list's width.
  new ResizeObserver(() => {
    if (browserState.viewMode !== "large-icons" || refitFrame) return;
    refitFrame = requestAnimationFrame(() => {
      refitFrame = 0;
      for (const image of list.querySelectorAll("img.file-browser-thumb")) fitThumbnail(image);
    });
  }).observe(list);
  fileVersions.onChange(redrawChangedItem);
}

function clearQueues() {
  waitingImages = [];
  waitingVideos = [];
  waitingFolders = [];
}

// The loads of the current redraw; a changed item's redraw adds to them.
let loads = null;
// The listed images whose details the redraw left to follow their pictures.
let detailsAfterPictures = new Set();

export function beginRedraw() {
  firstScreen = null;
  detailsAfterPictures = new Set();
  clearQueues();
  filePictures.forgetAll();
  const renderSerial = browserState.renderSerial;
  const stopped = () => browserState.renderSerial !== renderSerial;
  loads = redrawLoads({
    askPicture: ({ item }) => askImagePicture(item, stopped),
    showPicture: showImagePicture,
    probeDetails: loadMediaInfo,
    wantsDetails: () => inDetailMode() && inDesktopShell(),
    stopped,
  });
}

const inThumbnailMode = () => THUMBNAIL_MODES.includes(browserState.viewMode) && inDesktopShell();
const inDetailMode = () => DETAIL_MODES.includes(browserState.viewMode);

// The items of the list's first screen, found once per redraw when the
// first loader answers: those from the top down to the list's bottom edge or
// to the first item not displayed (its group is away from the view).
let firstScreen = null;

function inFirstScreen(element) {
  if (firstScreen === null) {
    firstScreen = new Set();
    const bottom = list.getBoundingClientRect().bottom;
    for (const item of list.querySelectorAll(".file-browser-item")) {
      if (item.getClientRects().length === 0 || item.getBoundingClientRect().top > bottom) break;
      firstScreen.add(item);
    }
  }
  return firstScreen.has(element);
}

// The picture an image item shows now, from what the page knows of its file;
// of kind "ask" when it is to be asked for.
function imagePictureNow({ name, path }) {
  const version = fileVersions.known(path);
  return { version, picture: imageListPicture(name, imageThumbnails.known(path), version ? versionedAssetUrl(path) : undefined) };
}

// An image item of a picture view whose picture is to be asked for: its
// details follow its picture.
const detailsFollowPicture = (item) =>
  inThumbnailMode() && isImageName(item.name) && !isCursorName(item.name) && imagePictureNow(item).picture.kind === "ask";

function fillFileThumbnail(element, iconSlot, item) {
  const { name, path } = item;
  if (isCursorName(name)) {
    element.classList.add("is-cursor");
    const url = cursorPreviewUrls.get(path);
    if (url) {
      setThumbnail(element, iconSlot, url);
    } else {
      iconSlot.replaceChildren(cursorIcon());
      const renderSerial = browserState.renderSerial;
      picturesAwaited.add(element);
      showCursorThumbnail(renderSerial, element, iconSlot, path).then(() => {
        if (browserState.renderSerial === renderSerial) picturesAwaited.delete(element);
      });
    }
    return true;
  }
  if (isImageName(name)) {
    const { version, picture } = imagePictureNow(item);
    if (picture.kind === "ask") {
      iconSlot.replaceChildren(icon("media"));
      picturesAwaited.add(element);
      waitingImages.push({ element, iconSlot, item });
      return true;
    }
    pictureVersions.set(element, version);
    if (picture.kind === "picture") showItemPicture(element, iconSlot, item, picture.src);
    else iconSlot.replaceChildren(icon("media"));
    return true;
  }
  if (isVideoName(name)) {
    const cached = videoThumbUrls.get(path);
    if (cached) setThumbnail(element, iconSlot, cached);
    else {
      iconSlot.replaceChildren(icon("media"));
      picturesAwaited.add(element);
      waitingVideos.push({ element, iconSlot, item });
    }
    return true;
  }
  return false;
}

export function fillItemIcon(element, iconSlot, item) {
  if (item.kind === "file" && inThumbnailMode() && fillFileThumbnail(element, iconSlot, item)) return;
  const name = item.name.trim();
  if (item.kind === "dir") {
    iconSlot.replaceChildren(icon("folder"));
    if (browserState.viewMode === "large-icons" && inDesktopShell()) {
      if (!folderPreviews.has(item.path)) {
        picturesAwaited.add(element);
        waitingFolders.push({ element, iconSlot, item });
      }
      else if (folderPreviews.get(item.path)) drawFolderPreview(element, iconSlot, folderPreviews.get(item.path));
    }
  } else if (/\.zip$/i.test(name)) {
    element.classList.add("is-zip");
    iconSlot.replaceChildren(icon("zip"));
  } else if (/\.txt$/i.test(name)) {
    element.classList.add("is-text");
    iconSlot.replaceChildren(icon("text"));
  } else {
    iconSlot.replaceChildren(icon("media"));
  }
}

export function fillKindCell(cell, item) {
  const cellState = kindCell({
    item,
    detailMode: inDetailMode(),
    folderSize: knownFolderSize(item.path),
    mediaInfo: mediaInfoTexts.known(item.path),
    isMedia: item.kind === "file" && isMediaName(item.name),
    translate: translateText,
  });
  if (cellState.sizeButton) cell.replaceChildren(folderSizeButton(item.path, refreshKindCells));
  else if (cell.firstElementChild || cell.textContent !== cellState.text) cell.textContent = cellState.text;
}

// A row built for an earlier redraw in the same view is drawn again as it
// is, with its picture; what it lacks is filled again, since the loads of
// its redraw have stopped: a picture not brought yet or of another version
// of its file is asked for anew, and details that came while it was not
// drawn are shown. A picture drawn from its file is watched again.
export function reviveItemRow(element, item) {
  if (picturesAwaited.has(element) || pictureIsStale(element, item.path)) {
    drawIconAgain(element, item);
  } else {
    const picture = element.querySelector(":scope > .file-browser-icon > img.file-browser-thumb");
    if (picture) filePictures.watchAgain(picture);
  }
  const cell = kindCellOf(element);
  if (cell) fillKindCell(cell, item);
}

// Whether a drawn item's picture came from another version of its file than
// the one the page knows now.
const pictureIsStale = (element, path) =>
  pictureVersions.has(element) && pictureVersions.get(element) !== fileVersions.known(path);

// Draws an item's icon afresh, which asks for its picture again.
function drawIconAgain(element, item) {
  picturesAwaited.delete(element);
  pictureVersions.delete(element);
  element.classList.remove("has-thumb");
  fillItemIcon(element, element.querySelector(":scope > .file-browser-icon"), item);
}

function kindCellOf(element) {
  return element.querySelector(":scope > .file-browser-kind");
}

export function refreshKindCells() {
  for (const element of list.querySelectorAll(".file-browser-item")) {
    const item = itemDataOf(element);
    const cell = kindCellOf(element);
    if (item && cell) fillKindCell(cell, item);
  }
}

function drawFolderPreview(element, iconSlot, preview) {
  const front = document.createElement("span");
  front.className = "file-browser-folder-front";
  let picture;
  if (preview.kind === "image") {
    picture = document.createElement("img");
    picture.alt = "";
    picture.decoding = "async";
    picture.loading = "lazy";
    picture.draggable = false;
    picture.addEventListener(
      "error",
      () => {
        picture.remove();
        front.remove();
        element.classList.remove("has-folder-thumb");
      },
      { once: true },
    );
    picture.src = preview.url;
  } else {
    picture = document.createElement("span");
    picture.classList.add(preview.tone);
    picture.append(icon(preview.icon));
  }
  picture.classList.add("file-browser-folder-thumb");
  iconSlot.append(picture, front);
  element.classList.add("has-folder-thumb");
}

function unload(media) {
  media.removeAttribute("src");
  media.load?.();
}

// A frame of a video the back end could not thumbnail, grabbed by the page:
// a JPEG data URL of at most 160 x 160 px, or null. The asset server allows
// the page's origin, so the canvas is not tainted.
export async function grabVideoFrame(path) {
  try {
    await invoke("allow_video", { path });
  } catch {
    return null;
  }
  const video = document.createElement("video");
  video.muted = true;
  video.playsInline = true;
  video.preload = "auto";
  video.crossOrigin = "anonymous";
  const url = await withProbeLimit((finish) => {
    video.addEventListener("loadeddata", () => {
      video.currentTime = frameGrabTime(video.duration);
    }, { once: true });
    video.addEventListener("seeked", () => {
      const { videoWidth, videoHeight } = video;
      if (!videoWidth || !videoHeight) return finish(null);
      const size = fitWithin(videoWidth, videoHeight, FRAME_BOX, FRAME_BOX);
      const canvas = document.createElement("canvas");
      canvas.width = size.width;
      canvas.height = size.height;
      try {
        canvas.getContext("2d").drawImage(video, 0, 0, size.width, size.height);
        finish(canvas.toDataURL("image/jpeg", 0.72));
      } catch {
        finish(null);
      }
    }, { once: true });
    video.addEventListener("error", () => finish(null), { once: true });
    video.src = assetUrl(path);
  });
  unload(video);
  return url;
}

// "1920×1080px" for an image (loaded from `imageUrl`), the play length for
// audio and video, or null.
async function probeMediaInfo(path, name, imageUrl) {
  try {
    await invoke("allow_video", { path });
  } catch {
    return null;
  }
  if (isImageName(name)) return probeImageSize(imageUrl, name);
  const media = document.createElement(isVideoName(name) ? "video" : "audio");
  media.preload = "metadata";
  media.muted = true;
  const text = await withProbeLimit((finish) => {
    media.addEventListener("loadedmetadata", () => {
      const duration = media.duration;
      finish(Number.isFinite(duration) && duration > 0 ? formatClock(duration) : null);
    });
    media.addEventListener("error", () => finish(null));
    media.src = assetUrl(path);
  });
  unload(media);
  return text;
}

// The picture of an image item: the back end's thumbnail answer (null for
// none), or for an image it does not thumbnail the file itself, under the
// address of the version read first. An answer for a version the page no
// longer knows is asked for again.
async function askImagePicture(item, stale) {
  if (!isThumbnailableImage(item.name)) {
    await fileVersions.refresh(item.path);
    return versionedAssetUrl(item.path);
  }
  let url;
  do {
    url = await imageThumbnails.ask(item.path);
  } while (!stale() && imageThumbnails.known(item.path) !== url);
  return url;
}

// Puts an image item's picture in its icon slot; a picture drawn from the
// file itself keeps its source only near the list's view.
function showItemPicture(element, iconSlot, item, url, eager = false) {
  const image = setThumbnail(element, iconSlot, url, eager);
  if (url.split("?")[0] === assetUrl(item.path)) filePictures.keep(image);
}

// Shows an image item's picture answer (null: none) with the next batch,
// unless the item has been drawn again for another version by then, and
// notes the version it came from; tells whether the item is still drawn.
function showImagePicture({ element, iconSlot, item }, url) {
  if (!element.isConnected) return false;
  const version = fileVersions.known(item.path);
  pictureVersions.set(element, version);
  if (url === null) {
    picturesAwaited.delete(element);
    return true;
  }
  itemWrites.write(() => {
    if (element.isConnected && pictureVersions.get(element) === version) {
      showItemPicture(element, iconSlot, item, url, inFirstScreen(element));
      picturesAwaited.delete(element);
    }
  });
  return true;
}

async function videoThumbnail(path, stale) {
  try {
    return assetUrl(await invoke("get_video_thumbnail", { path }));
  } catch {
    return stale() ? null : grabVideoFrame(path);
  }
}

async function loadVideoThumbnail({ element, iconSlot, item }, stale) {
  const url = await videoThumbnail(item.path, stale);
  if (stale() || !url) return;
  videoThumbUrls.set(item.path, url);
  itemWrites.write(() => {
    if (!element.isConnected) return;
    setThumbnail(element, iconSlot, url, inFirstScreen(element));
    picturesAwaited.delete(element);
  });
}

async function folderPreviewOf(answer, stale) {
  if (answer === null || typeof answer !== "object") return null;
  if (typeof answer.image === "string" && answer.image !== "") return { kind: "image", url: assetUrl(answer.image) };
  if (typeof answer.path === "string" && isVideoName(answer.name)) {
    const url = videoThumbUrls.get(answer.path) ?? (await videoThumbnail(answer.path, stale));
    if (url) {
      videoThumbUrls.set(answer.path, url);
      return { kind: "image", url };
    }
  }
  return { kind: "icon", ...previewIcon(answer.name) };
}

async function loadFolderPreview({ element, iconSlot, item }, stale) {
  let answer;
  try {
    answer = await invoke("get_folder_preview_image", { path: item.path });
  } catch {
    return;
  }
  const preview = await folderPreviewOf(answer, stale);
  folderPreviews.set(item.path, preview);
  if (!preview) picturesAwaited.delete(element);
  if (!preview || stale()) return;
  itemWrites.write(() => {
    if (!element.isConnected) return;
    drawFolderPreview(element, iconSlot, preview);
    picturesAwaited.delete(element);
  });
}

// (Details kept are checked before the name, which is slower to read and
// which every listed file's check would otherwise read on each redraw.)
const needsMediaInfo = (item) =>
  item.kind === "file" && mediaInfoTexts.known(item.path) === undefined && isMediaName(item.name);

// Probes an item's details, keeps them for the file's version known when the
// probe began (the image's address carries it; an image's version is read
// first when the page knows none, so that a new listing can tell whether the
// file changed) and fills the item's kind cell. Details of a version the
// page no longer knows are probed again.
async function loadMediaInfo(item, stopped) {
  while (needsMediaInfo(item)) {
    if (stopped()) return;
    let version = fileVersions.known(item.path);
    if (version === undefined && isImageName(item.name)) version = await fileVersions.refresh(item.path);
    if (stopped()) return;
    const text = await probeMediaInfo(item.path, item.name, versionedAssetUrl(item.path));
    if (stopped()) return;
    if (mediaInfoTexts.keep(item.path, version, text)) break;
  }
  itemWrites.write(() => {
    const element = elementOfPath(item.path);
    const cell = element && kindCellOf(element);
    if (cell) fillKindCell(cell, item);
  });
}

// Hands queued loads to a redraw's loads.
function startLoads(redrawLoads, images, videos, folders) {
  const { stopped } = redrawLoads;
  for (const entry of images) redrawLoads.image(entry);
  for (const entry of videos) redrawLoads.video(() => loadVideoThumbnail(entry, stopped));
  for (const entry of folders) redrawLoads.folder(() => loadFolderPreview(entry, stopped));
}

// Starts what was queued since the last start.
function startQueuedLoads() {
  startLoads(loads, waitingImages, waitingVideos, waitingFolders);
  clearQueues();
}

// Takes the loads that the items just drawn queued; the answered function
// starts them, so that the list can start its rows' loads in its own order.
// An image whose details were left to follow its picture, but whose picture
// was known by the time its item was drawn, has its details probed then.
export function takeItemLoads(items) {
  const [images, videos, folders, redrawLoads] = [waitingImages, waitingVideos, waitingFolders, loads];
  clearQueues();
  return () => {
    startLoads(redrawLoads, images, videos, folders);
    const asked = new Set(images.map(({ item }) => item.path));
    for (const item of items) {
      if (detailsAfterPictures.has(item.path) && !asked.has(item.path) && needsMediaInfo(item)) redrawLoads.details(item);
    }
  };
}

// Probes the details of every listed media file, those the filter hides
// too. The list probes them in the listing's order. The tiles view probes
// the shown files' first: a shown image whose picture is to be asked for has
// its details probed after its picture, the other shown files at once, in
// the listing's order; the hidden files (whose rows are not built, so their
// pictures are never asked for) behind them, in the listing's order.
// `shown` holds the entries the redraw shows.
export function startDetailProbes(shown) {
  if (!inDetailMode() || !inDesktopShell()) return;
  const shownFirst = inThumbnailMode();
  for (const item of browserState.entries) {
    if (!needsMediaInfo(item)) continue;
    if (!shown.has(item)) (shownFirst ? loads.hiddenDetails : loads.details)(item);
    else if (detailsFollowPicture(item)) detailsAfterPictures.add(item.path);
    else loads.details(item);
  }
}

// A listed file's byte size follows the size its new version carries, so
// that its row shows it without a new listing. Tells whether it changed.
function followVersionSize(path) {
  const size = versionSize(fileVersions.known(path));
  const entry = listedEntryOf(path);
  if (size === null || !entry || entry.sizeBytes === size) return false;
  entry.sizeBytes = size;
  return true;
}

// The page has read a new version of `path`. Details kept for another
// version are forgotten and the listed byte size follows the version; the
// path's drawn item, if its picture, its details or its size came from
// another version, is drawn again and loads them anew.
function redrawChangedItem(path) {
  const detailsForgotten = mediaInfoTexts.forgetStale(path);
  const sizeChanged = followVersionSize(path);
  const element = list && elementOfPath(path);
  const item = element && itemDataOf(element);
  if (!item) return;
  const pictureStale = pictureIsStale(element, path);
  if (!pictureStale && !detailsForgotten && !sizeChanged) return;
  if (pictureStale) drawIconAgain(element, item);
  const cell = kindCellOf(element);
  if (cell) fillKindCell(cell, item);
  if (waitingImages.length > 0) startQueuedLoads();
  else if (needsMediaInfo(item) && inDetailMode() && inDesktopShell()) loads.details(item);
}
