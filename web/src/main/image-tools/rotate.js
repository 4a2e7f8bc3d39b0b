// The rotate and flip tool: whole degrees, quarter-turn buttons, flips, a
// preview capped at 1400 px and the full-size result.
import { translateText } from "../../i18n/index.js";
import { requireElement } from "../dom.js";
import { setStatus } from "../status-line.js";
import { canvasWithContext, decodeStageImage, encodeCanvas, pictureReadable, releaseCanvas } from "./canvas-io.js";
import { currentNames } from "./current-file.js";
import { normalizeAngle, previewScale, rotatedSize, rotationChanges, rotationSuffix, typedAngle } from "./rotate-rules.js";
import { CREATE_FAILED, saveCanvasResult } from "./save-flow.js";
import { PNG_JPEG_FILTERS, encodingFor, outputBase, outputExtension } from "./save-names.js";
import { buttonLabel, commonToolKey, pictureForTool } from "./tool-base.js";
import { registerStageTool } from "./tool-registry.js";

let overlay = null;
let canvas = null;
let slider = null;
let degrees = null;
let sizeText = null;
let saveButton = null;
let flipHButton = null;
let flipVButton = null;
let setSaveLabel = null;

const rotate = { open: false, busy: false, source: null, angle: 0, flipH: false, flipV: false, previewDrawn: false };

// Draws the turned picture into `target` at `scale` of the output size.
function drawRotated(target, context, scale) {
  const { source, angle, flipH, flipV } = rotate;
  const size = rotatedSize(source.naturalWidth, source.naturalHeight, angle);
  target.width = Math.max(1, Math.round(size.width * scale));
  target.height = Math.max(1, Math.round(size.height * scale));
  context.save();
  context.clearRect(0, 0, target.width, target.height);
  context.imageSmoothingEnabled = angle % 90 !== 0;
  context.imageSmoothingQuality = "high";
  context.translate(target.width / 2, target.height / 2);
  context.rotate((angle * Math.PI) / 180);
  context.scale(flipH ? -1 : 1, flipV ? -1 : 1);
  const w = source.naturalWidth * scale;
  const h = source.naturalHeight * scale;
  context.drawImage(source, -w / 2, -h / 2, w, h);
  context.restore();
}

function refreshRotate() {
  if (!rotate.open) return;
  slider.value = String(rotate.angle);
  if (document.activeElement !== degrees) {
    degrees.value = String(rotate.angle);
  } else {
    const typed = typedAngle(degrees.value);
    if (typed !== null && typed !== rotate.angle) degrees.value = String(rotate.angle);
  }
  const size = rotatedSize(rotate.source.naturalWidth, rotate.source.naturalHeight, rotate.angle);
  const context = canvas.getContext("2d");
  rotate.previewDrawn = !!context;
  if (context) drawRotated(canvas, context, previewScale(size));
  saveButton.disabled = !rotationChanges(rotate) || rotate.busy || !rotate.previewDrawn;
  sizeText.textContent = translateText(
    "{0}（{1}）",
    translateText("横幅 {0}px × 縦幅 {1}px", size.width, size.height),
    translateText("元画像 {0} × {1}px", rotate.source.naturalWidth, rotate.source.naturalHeight),
  );
  for (const [button, on] of [[flipHButton, rotate.flipH], [flipVButton, rotate.flipV]]) {
    button.classList.toggle("is-active", on);
    button.setAttribute("aria-pressed", String(on));
  }
}

export function setRotation(angle) {
  rotate.angle = normalizeAngle(angle);
  refreshRotate();
}

export async function startRotate() {
  if (!pictureForTool("回転できる画像がありません")) return;
  const source = await decodeStageImage();
  if (!source || source.naturalWidth === 0 || source.naturalHeight === 0) {
    setStatus(translateText("この画像は回転できません"), true);
    return;
  }
  const readable = pictureReadable(source);
  if (readable !== true) {
    setStatus(translateText(readable === null ? CREATE_FAILED : "この画像は回転できません"), true);
    return;
  }
  Object.assign(rotate, { open: true, busy: false, source, angle: 0, flipH: false, flipV: false });
  overlay.hidden = false;
  degrees.value = "0";
  refreshRotate();
}

export function closeRotate() {
  Object.assign(rotate, { open: false, busy: false, source: null, angle: 0, flipH: false, flipV: false, previewDrawn: false });
  overlay.hidden = true;
  saveButton.disabled = true;
  setSaveLabel(null);
  sizeText.textContent = "";
  releaseCanvas(canvas);
}

export async function saveRotate() {
  if (!rotate.open || rotate.busy || !rotationChanges(rotate)) return;
  const { currentPath, shownName } = currentNames();
  const size = rotatedSize(rotate.source.naturalWidth, rotate.source.naturalHeight, rotate.angle);
  const defaultName = `${outputBase(currentPath, shownName)}_${rotationSuffix(rotate)}.${outputExtension(currentPath, shownName)}`;
  await saveCanvasResult(rotateTool, {
    title: "回転した画像を保存",
    defaultName,
    filters: PNG_JPEG_FILTERS,
    encode: async (path) => {
      const made = canvasWithContext(1, 1);
      if (!made) return null;
      const { type, quality } = encodingFor(path);
      try {
        drawRotated(made.canvas, made.context, 1);
        if (type === "image/jpeg") {
          // JPEG has no transparency: the uncovered corners become white.
          made.context.globalCompositeOperation = "destination-over";
          made.context.fillStyle = "#ffffff";
          made.context.fillRect(0, 0, made.canvas.width, made.canvas.height);
        }
        return await encodeCanvas(made.canvas, type, quality);
      } finally {
        releaseCanvas(made.canvas);
      }
    },
    successText: (name) => translateText("保存しました: {0}（{1} × {2}px）", name, size.width, size.height),
  });
}

// The slider and the number field take Escape and Enter themselves.
function fieldKey(event) {
  if (event.altKey || event.ctrlKey || event.metaKey) return;
  if (event.key === "Escape" || event.key === "Enter") rotateTool.takeKey(event);
}

const rotateTool = {
  isOpen: () => rotate.open,
  close: closeRotate,
  setBusy(busy) {
    rotate.busy = busy;
    saveButton.disabled = busy;
  },
  setSaveLabel: (text) => setSaveLabel(text),
  refresh: refreshRotate,
  takeKey: (event) =>
    commonToolKey(event, { busy: () => rotate.busy, close: closeRotate, saveButton, save: saveRotate }),
};

export function initRotate() {
  overlay = requireElement("#image-rotate-overlay");
  canvas = requireElement("#image-rotate-canvas");
  slider = requireElement("#image-rotate-angle");
  degrees = requireElement("#image-rotate-degrees");
  sizeText = requireElement("#image-rotate-size");
  saveButton = requireElement("#image-rotate-save");
  flipHButton = requireElement("#image-rotate-flip-h");
  flipVButton = requireElement("#image-rotate-flip-v");
  setSaveLabel = buttonLabel(saveButton);

  requireElement("#image-rotate-button").addEventListener("click", (event) => {
    event.stopPropagation();
    startRotate();
  });
  requireElement("#image-rotate-left").addEventListener("click", () => setRotation(rotate.angle - 90));
  requireElement("#image-rotate-right").addEventListener("click", () => setRotation(rotate.angle + 90));
  flipHButton.addEventListener("click", () => {
    rotate.flipH = !rotate.flipH;
    refreshRotate();
  });
  flipVButton.addEventListener("click", () => {
    rotate.flipV = !rotate.flipV;
    refreshRotate();
  });
  slider.addEventListener("input", () => setRotation(slider.value));
  degrees.addEventListener("input", () => {
    const typed = typedAngle(degrees.value);
    if (typed !== null) setRotation(typed);
  });
  degrees.addEventListener("blur", refreshRotate);
  slider.addEventListener("keydown", fieldKey);
  degrees.addEventListener("keydown", fieldKey);
  saveButton.addEventListener("click", saveRotate);
  requireElement("#image-rotate-cancel").addEventListener("click", () => {
    if (!rotate.busy) closeRotate();
  });
  registerStageTool(rotateTool);
}
