// The crop tool: a selection over the picture with aspect ratios and eight
// handles, saved at the source's full resolution.
import { translateText } from "../../i18n/index.js";
import { requireElement, requireElements } from "../dom.js";
import { setStatus } from "../status-line.js";
import { canvasWithContext, decodeStageImage, encodeCanvas, pictureReadable, releaseCanvas } from "./canvas-io.js";
import { dragRect, endDrag, finalRect, fitToRatio, parseRatio, ratioMatches } from "./crop-rules.js";
import { CREATE_FAILED, saveCanvasResult } from "./save-flow.js";
import { PNG_JPEG_FILTERS, encodingFor, outputBase, outputExtension } from "./save-names.js";
import { buttonLabel, commonToolKey, pictureForTool } from "./tool-base.js";
import { registerStageTool } from "./tool-registry.js";
import { currentNames } from "./current-file.js";

// The preview canvas is drawn at most this large; selections and the saved
// result are in source pixels.
const PREVIEW_MAX_SIDE = 2560;
const LABEL_INSIDE_BELOW = 30;

let overlay = null;
let frame = null;
let canvas = null;
let selectionBox = null;
let sizeLabel = null;
let sizeText = null;
let saveButton = null;
let ratioButtons = [];
let handles = [];
let setSaveLabel = null;

const crop = {
  open: false,
  busy: false,
  // width / height, or null for free; kept for the page's life.
  ratio: null,
  source: null,
  width: 0,
  height: 0,
  selection: null,
  drag: null,
};

const sourceSizeText = () => translateText("元画像 {0} × {1}px", crop.width, crop.height);

function refreshRatioButtons() {
  for (const button of ratioButtons) {
    const active = ratioMatches(button.dataset.ratio, crop.ratio);
    button.classList.toggle("is-active", active);
    button.setAttribute("aria-pressed", String(active));
  }
  for (const handle of handles) handle.hidden = crop.ratio !== null && handle.dataset.handle.length === 1;
}

function placeSelection() {
  if (!crop.selection) {
    selectionBox.hidden = true;
    return;
  }
  const rect = finalRect(crop.selection, crop.ratio, crop.width, crop.height);
  const scale = canvas.clientWidth / crop.width;
  const top = canvas.offsetTop + crop.selection.y * scale;
  selectionBox.hidden = false;
  selectionBox.style.left = `${canvas.offsetLeft + crop.selection.x * scale}px`;
  selectionBox.style.top = `${top}px`;
  selectionBox.style.width = `${crop.selection.w * scale}px`;
  selectionBox.style.height = `${crop.selection.h * scale}px`;
  selectionBox.classList.toggle("is-label-inside", top - canvas.offsetTop < LABEL_INSIDE_BELOW);
  sizeLabel.textContent = translateText("横幅 {0}px × 縦幅 {1}px", rect.w, rect.h);
}

function refreshCrop() {
  if (!crop.open) return;
  const rect = crop.selection ? finalRect(crop.selection, crop.ratio, crop.width, crop.height) : null;
  saveButton.disabled = crop.busy || !rect || rect.w < 1 || rect.h < 1;
  if (rect) {
    sizeText.textContent = translateText("{0}（{1}）", translateText("横幅 {0}px × 縦幅 {1}px", rect.w, rect.h), sourceSizeText());
  } else {
    sizeText.textContent = translateText("範囲をドラッグで選択（{0}）", sourceSizeText());
  }
  placeSelection();
}

export function setCropRatio(ratioText) {
  crop.ratio = parseRatio(ratioText);
  refreshRatioButtons();
  if (crop.open && crop.ratio !== null) crop.selection = fitToRatio(crop.selection, crop.ratio, crop.width, crop.height);
  refreshCrop();
}

export async function startCrop() {
  if (!pictureForTool("トリミングできる画像がありません")) return;
  const source = await decodeStageImage();
  if (!source || source.naturalWidth === 0 || source.naturalHeight === 0) {
    setStatus(translateText("この画像はトリミングできません"), true);
    return;
  }
  const width = source.naturalWidth;
  const height = source.naturalHeight;
  const scale = Math.min(1, PREVIEW_MAX_SIDE / Math.max(width, height));
  canvas.width = Math.max(1, Math.round(width * scale));
  canvas.height = Math.max(1, Math.round(height * scale));
  const context = canvas.getContext("2d");
  const readable = context ? pictureReadable(source) : null;
  if (readable !== true) {
    releaseCanvas(canvas);
    setStatus(translateText(readable === null ? CREATE_FAILED : "この画像はトリミングできません"), true);
    return;
  }
  context.drawImage(source, 0, 0, canvas.width, canvas.height);
  Object.assign(crop, { open: true, busy: false, source, width, height, drag: null });
  crop.selection = { x: 0, y: 0, w: width, h: height };
  if (crop.ratio !== null) crop.selection = fitToRatio(crop.selection, crop.ratio, width, height);
  overlay.hidden = false;
  refreshRatioButtons();
  refreshCrop();
  setStatus(translateText("ドラッグでトリミング範囲を調整してください"), true);
}

export function closeCrop() {
  Object.assign(crop, { open: false, busy: false, source: null, width: 0, height: 0, selection: null, drag: null });
  overlay.hidden = true;
  selectionBox.hidden = true;
  saveButton.disabled = true;
  setSaveLabel(null);
  sizeText.textContent = "";
  releaseCanvas(canvas);
}

// A client point in source pixels, clamped to the picture.
function imagePoint(event) {
  const box = canvas.getBoundingClientRect();
  const x = ((event.clientX - box.left) * crop.width) / Math.max(1, box.width);
  const y = ((event.clientY - box.top) * crop.height) / Math.max(1, box.height);
  return { x: Math.min(crop.width, Math.max(0, x)), y: Math.min(crop.height, Math.max(0, y)) };
}

function inside(rect, point) {
  return !!rect && point.x >= rect.x && point.x <= rect.x + rect.w && point.y >= rect.y && point.y <= rect.y + rect.h;
}

function onPointerDown(event) {
  if (!crop.open || crop.busy || event.button !== 0) return;
  event.preventDefault();
  const point = imagePoint(event);
  const handle = event.target.closest?.("[data-handle]")?.dataset.handle ?? null;
  let mode = "new";
  if (handle && crop.selection) mode = "resize";
  else if (inside(crop.selection, point)) mode = "move";
  crop.drag = { mode, handle, start: point, rect: crop.selection ? { ...crop.selection } : null, pointerId: event.pointerId };
  frame.setPointerCapture(event.pointerId);
  if (mode === "new") crop.selection = { x: point.x, y: point.y, w: 0, h: 0 };
  refreshCrop();
}

function onPointerMove(event) {
  if (!crop.drag || event.pointerId !== crop.drag.pointerId) return;
  crop.selection = dragRect(crop.drag, imagePoint(event), crop.ratio, crop.width, crop.height);
  refreshCrop();
}

function onPointerEnd(event) {
  if (!crop.drag || event.pointerId !== crop.drag.pointerId) return;
  if (frame.hasPointerCapture(event.pointerId)) frame.releasePointerCapture(event.pointerId);
  crop.selection = endDrag(crop.drag, crop.selection);
  crop.drag = null;
  refreshCrop();
}

export async function saveCrop() {
  if (!crop.open || crop.busy || !crop.selection) return;
  const rect = finalRect(crop.selection, crop.ratio, crop.width, crop.height);
  const { currentPath, shownName } = currentNames();
  const extension = outputExtension(currentPath, shownName);
  const defaultName = `${outputBase(currentPath, shownName)}_crop_${rect.w}x${rect.h}.${extension}`;
  const source = crop.source;
  await saveCanvasResult(cropTool, {
    title: "トリミングした画像を保存",
    defaultName,
    filters: PNG_JPEG_FILTERS,
    encode: async (path) => {
      const made = canvasWithContext(rect.w, rect.h);
      if (!made) return null;
      made.context.drawImage(source, rect.x, rect.y, rect.w, rect.h, 0, 0, rect.w, rect.h);
      const { type, quality } = encodingFor(path);
      try {
        return await encodeCanvas(made.canvas, type, quality);
      } finally {
        releaseCanvas(made.canvas);
      }
    },
    successText: (name) => translateText("保存しました: {0}（{1} × {2}px）", name, rect.w, rect.h),
  });
}

const cropTool = {
  isOpen: () => crop.open,
  close: closeCrop,
  setBusy(busy) {
    crop.busy = busy;
    saveButton.disabled = busy;
  },
  setSaveLabel: (text) => setSaveLabel(text),
  refresh: refreshCrop,
  takeKey: (event) =>
    commonToolKey(event, { busy: () => crop.busy, close: closeCrop, saveButton, save: saveCrop }),
};

export function initCrop() {
  overlay = requireElement("#image-crop-overlay");
  frame = requireElement("#image-crop-frame");
  canvas = requireElement("#image-crop-canvas");
  selectionBox = requireElement("#image-crop-selection");
  sizeLabel = requireElement("#image-crop-size-label");
  sizeText = requireElement("#image-crop-size");
  saveButton = requireElement("#image-crop-save");
  ratioButtons = requireElements("#image-crop-overlay [data-ratio]");
  handles = requireElements("#image-crop-selection [data-handle]");
  setSaveLabel = buttonLabel(saveButton);

  requireElement("#image-crop-button").addEventListener("click", (event) => {
    event.stopPropagation();
    startCrop();
  });
  for (const button of ratioButtons) button.addEventListener("click", () => setCropRatio(button.dataset.ratio));
  frame.addEventListener("pointerdown", onPointerDown);
  frame.addEventListener("pointermove", onPointerMove);
  frame.addEventListener("pointerup", onPointerEnd);
  frame.addEventListener("pointercancel", onPointerEnd);
  saveButton.addEventListener("click", saveCrop);
  requireElement("#image-crop-cancel").addEventListener("click", () => {
    if (!crop.busy) closeCrop();
  });
  window.addEventListener("resize", () => {
    if (crop.open) placeSelection();
  });
  registerStageTool(cropTool);
  refreshRatioButtons();
}
