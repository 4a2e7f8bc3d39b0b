// Image search: the current video frame frozen, an area dragged over it,
// uploaded as PNG, and a web image search for it opened in the browser.
import { inDesktopShell, invoke, translateText } from "../../i18n/index.js";
import { requireElement } from "../dom.js";
import { errorText } from "../error-text.js";
import { openState } from "../open-state.js";
import { isMediaReady, refreshControls } from "../refresh-controls.js";
import { setStatus } from "../status-line.js";
import { canvasWithContext, encodeCanvas, releaseCanvas } from "./canvas-io.js";
import { cutArea, framePoint, searchAddress, selectionUsable, spanBetween, uploadFileName } from "./search-rules.js";
import { CREATE_FAILED } from "./save-flow.js";
import { registerStageTool } from "./tool-registry.js";
import { grabVideoFrame } from "./video-frame.js";

let video = null;
let overlay = null;
let canvas = null;
let selectionBox = null;
let submitButton = null;
let submitText = "";
// () -> true while the toolbar is arranged.
let editing = () => false;

const search = { active: false, uploading: false, frame: null, dragStart: null, dragPointer: null, selection: null };

export const imageSearchFacts = () => ({ active: search.active, uploading: search.uploading });

function refreshSubmit() {
  submitButton.disabled = !search.active || search.uploading || !search.selection;
}

function placeSelection() {
  if (!search.active || !search.selection) {
    selectionBox.hidden = true;
    return;
  }
  const scaleX = canvas.clientWidth / Math.max(1, canvas.width);
  const scaleY = canvas.clientHeight / Math.max(1, canvas.height);
  const { x, y, w, h } = search.selection;
  selectionBox.hidden = false;
  selectionBox.style.left = `${canvas.offsetLeft + x * scaleX}px`;
  selectionBox.style.top = `${canvas.offsetTop + y * scaleY}px`;
  selectionBox.style.width = `${w * scaleX}px`;
  selectionBox.style.height = `${h * scaleY}px`;
}

export function startImageSearch() {
  if (editing() || search.active || search.uploading) return;
  if (openState.audio || openState.image) {
    setStatus(translateText("音声・画像ファイルでは画像検索できません"), true);
    return;
  }
  if (!isMediaReady() || video.videoWidth === 0 || video.videoHeight === 0) {
    setStatus(translateText("画像検索できる動画がありません"), true);
    return;
  }
  video.pause();
  const grabbed = grabVideoFrame(video);
  if (grabbed.error) {
    setStatus(translateText(grabbed.error === "context" ? CREATE_FAILED : "この動画からは画像を取得できません"), true);
    return;
  }
  canvas.width = grabbed.canvas.width;
  canvas.height = grabbed.canvas.height;
  const context = canvas.getContext("2d");
  if (!context) {
    releaseCanvas(grabbed.canvas);
    releaseCanvas(canvas);
    setStatus(translateText(CREATE_FAILED), true);
    return;
  }
  context.drawImage(grabbed.canvas, 0, 0);
  Object.assign(search, { active: true, frame: grabbed.canvas, dragStart: null, dragPointer: null, selection: null });
  overlay.hidden = false;
  document.body.classList.add("is-image-searching");
  placeSelection();
  refreshSubmit();
  refreshControls();
  setStatus(translateText("検索したい範囲をドラッグで選択してください"), true);
}

export function closeImageSearch() {
  if (search.frame) releaseCanvas(search.frame);
  Object.assign(search, { active: false, uploading: false, frame: null, dragStart: null, dragPointer: null, selection: null });
  overlay.hidden = true;
  selectionBox.hidden = true;
  submitButton.textContent = submitText;
  refreshSubmit();
  releaseCanvas(canvas);
  document.body.classList.remove("is-image-searching");
  refreshControls();
}

function pointOf(event) {
  return framePoint(event.clientX, event.clientY, canvas.getBoundingClientRect(), canvas.width, canvas.height);
}

function onPointerDown(event) {
  if (!search.active || search.uploading || event.button !== 0) return;
  event.preventDefault();
  search.dragStart = pointOf(event);
  search.dragPointer = event.pointerId;
  search.selection = { ...search.dragStart, w: 0, h: 0 };
  canvas.setPointerCapture(event.pointerId);
  placeSelection();
  refreshSubmit();
}

function onPointerMove(event) {
  if (search.dragStart === null || event.pointerId !== search.dragPointer) return;
  search.selection = spanBetween(search.dragStart, pointOf(event));
  placeSelection();
}

function onPointerEnd(event) {
  if (search.dragStart === null || event.pointerId !== search.dragPointer) return;
  if (canvas.hasPointerCapture(event.pointerId)) canvas.releasePointerCapture(event.pointerId);
  search.dragStart = null;
  search.dragPointer = null;
  if (!selectionUsable(search.selection)) search.selection = null;
  placeSelection();
  refreshSubmit();
}

// The selected area of the frame as PNG, or null.
async function selectedPng() {
  const area = cutArea(search.selection);
  const made = canvasWithContext(area.w, area.h);
  if (!made) return null;
  try {
    made.context.drawImage(search.frame, area.x, area.y, area.w, area.h, 0, 0, area.w, area.h);
    return await encodeCanvas(made.canvas, "image/png");
  } catch {
    return null;
  } finally {
    releaseCanvas(made.canvas);
  }
}

export async function submitImageSearch() {
  if (!search.active || search.uploading || !search.frame || !search.selection) return;
  if (!selectionUsable(search.selection)) {
    setStatus(translateText("もう少し広い範囲を選択してください"), true);
    return;
  }
  if (!inDesktopShell()) {
    setStatus(translateText("画像検索はアプリ版でのみ利用できます"), true);
    return;
  }
  const png = await selectedPng();
  if (!png) {
    setStatus(translateText(CREATE_FAILED), true);
    return;
  }
  search.uploading = true;
  submitButton.disabled = true;
  submitButton.textContent = translateText("アップロード中…");
  setStatus(translateText("画像をアップロードしています…"));
  try {
    const address = await invoke("upload_litterbox", await png.arrayBuffer(), {
      headers: { "X-Filename": uploadFileName(Date.now()) },
    });
    setStatus(translateText("Google 画像検索を開いています…"));
    await invoke("open_external_url", { url: searchAddress(String(address)) });
    setStatus(translateText("画像検索をブラウザで開きました"), true);
    if (search.active) closeImageSearch();
  } catch (error) {
    setStatus(errorText(error, translateText("画像検索に失敗しました")));
  } finally {
    if (search.active) {
      search.uploading = false;
      submitButton.textContent = submitText;
      placeSelection();
      refreshSubmit();
      refreshControls();
    }
  }
}

const searchTool = {
  isOpen: () => search.active,
  close: closeImageSearch,
  // While the search is open only Escape counts.
  takeKey(event) {
    if (event.key === "Escape") {
      event.preventDefault();
      closeImageSearch();
    }
    return true;
  },
};

export function initImageSearch(isEditing) {
  editing = isEditing;
  video = requireElement("#video");
  overlay = requireElement("#image-search-overlay");
  canvas = requireElement("#image-search-canvas");
  selectionBox = requireElement("#image-search-selection");
  submitButton = requireElement("#image-search-submit");
  submitText = submitButton.textContent;
  canvas.addEventListener("pointerdown", onPointerDown);
  canvas.addEventListener("pointermove", onPointerMove);
  canvas.addEventListener("pointerup", onPointerEnd);
  canvas.addEventListener("pointercancel", onPointerEnd);
  submitButton.addEventListener("click", submitImageSearch);
  requireElement("#image-search-cancel").addEventListener("click", closeImageSearch);
  window.addEventListener("resize", placeSelection);
  registerStageTool(searchTool);
}
