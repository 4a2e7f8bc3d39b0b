// The transparent-PNG tool: a click makes the picked colour transparent over
// the whole picture; the tolerance slider re-applies the latest click; undo
// steps back through snapshots kept within a byte budget.
import { translateText } from "../../i18n/index.js";
import { requireElement } from "../dom.js";
import { setStatus } from "../status-line.js";
import { canvasReadable, decodeStageImage, encodeCanvas, releaseCanvas } from "./canvas-io.js";
import { currentNames } from "./current-file.js";
import { saveCanvasResult } from "./save-flow.js";
import { outputBase } from "./save-names.js";
import { buttonLabel, commonToolKey, pictureForTool } from "./tool-base.js";
import { registerStageTool } from "./tool-registry.js";
import { clearMatchingPixels, pickedPixel, toleranceOf, trimHistory } from "./transparent-rules.js";

const CANT = "この画像は透明化できません";

let overlay = null;
let frame = null;
let toolbar = null;
let canvas = null;
let context = null;
let slider = null;
let sliderValue = null;
let hint = null;
let undoButton = null;
let saveButton = null;
let setSaveLabel = null;

// history: [{before: ImageData of the canvas before the click, pick: {r, g, b}}]
const transparent = { open: false, busy: false, history: [] };

function refreshTransparent() {
  if (!transparent.open) return;
  const empty = transparent.history.length === 0;
  undoButton.disabled = empty || transparent.busy;
  saveButton.disabled = empty || transparent.busy;
  slider.disabled = transparent.busy;
  sliderValue.textContent = slider.value;
  hint.textContent = translateText("クリックした色を透明にします（{0} × {1}px）", canvas.width, canvas.height);
}

function applyEntry(entry) {
  const copy = new ImageData(new Uint8ClampedArray(entry.before.data), entry.before.width, entry.before.height);
  clearMatchingPixels(copy.data, entry.pick, toleranceOf(slider.value));
  context.putImageData(copy, 0, 0);
}

export async function startTransparent() {
  if (!pictureForTool("透明化できる画像がありません")) return;
  const source = await decodeStageImage();
  if (!source || source.naturalWidth === 0 || source.naturalHeight === 0) {
    setStatus(translateText(CANT), true);
    return;
  }
  canvas.width = source.naturalWidth;
  canvas.height = source.naturalHeight;
  context = canvas.getContext("2d", { willReadFrequently: true });
  if (!context) {
    releaseCanvas(canvas);
    setStatus(translateText(CANT), true);
    return;
  }
  context.drawImage(source, 0, 0);
  if (!canvasReadable(context)) {
    releaseCanvas(canvas);
    setStatus(translateText(CANT), true);
    return;
  }
  Object.assign(transparent, { open: true, busy: false, history: [] });
  overlay.hidden = false;
  sliderValue.textContent = slider.value;
  refreshTransparent();
  setStatus(translateText("透明にしたい色をクリックしてください"), true);
}

export function pickTransparentColor(x, y) {
  if (!transparent.open || transparent.busy) return;
  const at = pickedPixel(x, y, canvas.width, canvas.height);
  const [r, g, b, a] = context.getImageData(at.x, at.y, 1, 1).data;
  if (a === 0) {
    setStatus(translateText("そこはすでに透明です"), true);
    return;
  }
  const before = context.getImageData(0, 0, canvas.width, canvas.height);
  transparent.history = trimHistory([...transparent.history, { before, pick: { r, g, b } }], before.data.byteLength);
  applyEntry(transparent.history.at(-1));
  refreshTransparent();
}

export function undoTransparent() {
  const entry = transparent.history.pop();
  if (entry) context.putImageData(entry.before, 0, 0);
  refreshTransparent();
}

export function closeTransparent() {
  Object.assign(transparent, { open: false, busy: false, history: [] });
  overlay.hidden = true;
  undoButton.disabled = true;
  saveButton.disabled = true;
  setSaveLabel(null);
  context = null;
  releaseCanvas(canvas);
}

export async function saveTransparent() {
  if (!transparent.open || transparent.busy || transparent.history.length === 0) return;
  const { currentPath, shownName } = currentNames();
  await saveCanvasResult(transparentTool, {
    title: "透明PNGを保存",
    defaultName: `${outputBase(currentPath, shownName)}_transparent.png`,
    filters: [{ name: "PNG", extensions: ["png"] }],
    accepted: ["png"],
    openAlways: true,
    encode: () => encodeCanvas(canvas, "image/png"),
    successText: (name) => translateText("保存しました: {0}", name),
  });
}

function onCanvasPointerDown(event) {
  if (event.button !== 0 || transparent.busy) return;
  const box = canvas.getBoundingClientRect();
  const x = ((event.clientX - box.left) * canvas.width) / Math.max(1, box.width);
  const y = ((event.clientY - box.top) * canvas.height) / Math.max(1, box.height);
  pickTransparentColor(x, y);
}

const transparentTool = {
  isOpen: () => transparent.open,
  close: closeTransparent,
  setBusy(busy) {
    transparent.busy = busy;
    refreshTransparent();
  },
  setSaveLabel: (text) => setSaveLabel(text),
  refresh: refreshTransparent,
  takeKey: (event) =>
    commonToolKey(event, { busy: () => transparent.busy, close: closeTransparent, saveButton, save: saveTransparent }),
};

export function initTransparent() {
  overlay = requireElement("#image-transparent-overlay");
  frame = requireElement("#image-transparent-frame");
  toolbar = requireElement("#image-transparent-toolbar");
  canvas = requireElement("#image-transparent-canvas");
  slider = requireElement("#image-transparent-tolerance");
  sliderValue = requireElement("#image-transparent-tolerance-value");
  hint = requireElement("#image-transparent-hint");
  undoButton = requireElement("#image-transparent-undo");
  saveButton = requireElement("#image-transparent-save");
  setSaveLabel = buttonLabel(saveButton);

  requireElement("#image-transparent-button").addEventListener("click", (event) => {
    event.stopPropagation();
    startTransparent();
  });
  canvas.addEventListener("pointerdown", onCanvasPointerDown);
  slider.addEventListener("input", () => {
    sliderValue.textContent = slider.value;
    const last = transparent.history.at(-1);
    if (transparent.open && last) applyEntry(last);
  });
  undoButton.addEventListener("click", undoTransparent);
  saveButton.addEventListener("click", saveTransparent);
  requireElement("#image-transparent-cancel").addEventListener("click", () => {
    if (!transparent.busy) closeTransparent();
  });
  overlay.addEventListener("click", (event) => {
    if (transparent.busy || frame.contains(event.target) || toolbar.contains(event.target)) return;
    closeTransparent();
  });
  registerStageTool(transparentTool);
}
