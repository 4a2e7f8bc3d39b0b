// The resize panel: a width or height in pixels, the aspect ratio kept, the
// result drawn with high-quality smoothing. Its "ai" method belongs to the
// upscaling page part, which joins through the "image-resize-ai" seam; the
// panel keeps whether AI support is known and the AI result size it reports.
import { translateText } from "../../i18n/index.js";
import { requireElement, requireElements } from "../dom.js";
import { askPageHooks } from "../page-hooks.js";
import { setStatus } from "../status-line.js";
import { canvasWithContext, decodeStageImage, encodeCanvas, releaseCanvas } from "./canvas-io.js";
import { currentNames } from "./current-file.js";
import { RESIZE_MAX_SIDE, resizeTarget, valueForAxis } from "./resize-rules.js";
import { saveCanvasResult } from "./save-flow.js";
import { PNG_JPEG_FILTERS, encodingFor, outputBase, outputExtension } from "./save-names.js";
import { buttonLabel, pictureForTool } from "./tool-base.js";
import { registerStageTool } from "./tool-registry.js";

let overlay = null;
let sourceText = null;
let methodInputs = [];
let axisInputs = [];
let pxField = null;
let pxLabel = null;
let normalControls = null;
let aiControls = null;
let resultText = null;
let statusText = null;
let progressTrack = null;
let progressFill = null;
let saveButton = null;
let setSaveLabel = null;

const resize = { open: false, busy: false, width: 0, height: 0, aiSupported: true, aiTarget: null };

const checkedValue = (inputs) => inputs.find((input) => input.checked)?.value;
const method = () => checkedValue(methodInputs) ?? "normal";
const axis = () => checkedValue(axisInputs) ?? "width";
const source = () => ({ width: resize.width, height: resize.height });

export function showResizeStatus(text, percent = null) {
  statusText.textContent = text;
  statusText.hidden = false;
  progressTrack.hidden = percent === null;
  progressFill.style.width = `${Math.min(100, Math.max(0, percent ?? 0))}%`;
}

export function clearResizeStatus() {
  statusText.textContent = "";
  statusText.hidden = true;
  progressTrack.hidden = true;
  progressFill.style.width = "0%";
}

function setInputsDisabled(disabled) {
  pxField.disabled = disabled;
  for (const input of overlay.querySelectorAll("input[type=radio]")) input.disabled = disabled;
}

function refreshResult() {
  if (!resize.open) return;
  const ai = method() === "ai";
  let target = ai ? resize.aiTarget : resizeTarget(source(), axis(), pxField.value);
  if (ai && !resize.aiSupported) target = null;
  resultText.textContent = target
    ? translateText("結果: {0} × {1}px", target.width, target.height)
    : translateText("結果: —");
  saveButton.disabled = resize.busy || target === null;
}

function applyAxis() {
  const vertical = axis() === "height";
  pxLabel.textContent = translateText(vertical ? "縦幅 (px)" : "横幅 (px)");
  pxField.max = String(RESIZE_MAX_SIDE);
  pxField.value = valueForAxis(source(), axis(), pxField.value);
  refreshResult();
}

function setRunning(running) {
  resize.busy = running;
  setInputsDisabled(running);
  setSaveLabel(running ? translateText("保存中…") : null);
  refreshResult();
}

// What the upscaling page part receives for the "ai" method.
const aiPanel = {
  sourcePath: () => currentNames().currentPath,
  sourceSize: source,
  isOpen: () => resize.open,
  // Open with the "ai" method chosen: a late support answer is dropped otherwise.
  isAiChosen: () => resize.open && method() === "ai",
  close: () => closeResize(),
  setRunning,
  setSupportKnown(known) {
    resize.aiSupported = known;
    refreshResult();
  },
  // {width, height} of the AI result, or null when it can't be made.
  setAiTarget(target) {
    resize.aiTarget = target;
    refreshResult();
  },
  // A text without the bar, or nothing (null) to hide both.
  showStatus: (text) => (text === null ? clearResizeStatus() : showResizeStatus(text)),
  showProgress: (percent, text) => showResizeStatus(text, percent),
};

function runAi(action) {
  return askPageHooks("image-resize-ai", action, aiPanel);
}

function onMethodChange() {
  const ai = method() === "ai";
  normalControls.hidden = ai;
  aiControls.hidden = !ai;
  if (ai) {
    // Without the upscaling page part the AI method can't be used.
    if (resize.open && !resize.busy && !runAi("check")) aiPanel.setSupportKnown(false);
    refreshResult();
    return;
  }
  resize.aiSupported = true;
  clearResizeStatus();
  applyAxis();
}

export function startResize() {
  const image = pictureForTool("サイズ変更できる画像がありません");
  if (!image) return;
  if (image.naturalWidth === 0 || image.naturalHeight === 0) {
    setStatus(translateText("サイズ変更できる画像がありません"), true);
    return;
  }
  Object.assign(resize, {
    open: true, busy: false, width: image.naturalWidth, height: image.naturalHeight, aiSupported: true, aiTarget: null,
  });
  overlay.hidden = false;
  sourceText.textContent = translateText("元画像 {0} × {1}px", resize.width, resize.height);
  for (const input of methodInputs) input.checked = input.value === "normal";
  for (const input of axisInputs) input.checked = input.value === "width";
  normalControls.hidden = false;
  aiControls.hidden = true;
  setInputsDisabled(false);
  pxLabel.textContent = translateText("横幅 (px)");
  pxField.max = String(RESIZE_MAX_SIDE);
  pxField.value = String(resize.width);
  setSaveLabel(null);
  clearResizeStatus();
  refreshResult();
  pxField.focus();
  pxField.select();
}

export function closeResize() {
  Object.assign(resize, { open: false, busy: false, width: 0, height: 0, aiSupported: true, aiTarget: null });
  overlay.hidden = true;
  setSaveLabel(null);
  clearResizeStatus();
  setInputsDisabled(false);
}

// Closes the panel; during an AI run the upscaling page part cancels the
// job instead. A normal save in progress waits for its own save dialog.
export function cancelResize() {
  if (!resize.busy) {
    closeResize();
    return;
  }
  runAi("cancel");
}

export async function resizeAndSave() {
  if (!resize.open || resize.busy) return;
  if (method() === "ai") {
    runAi("save");
    return;
  }
  const target = resizeTarget(source(), axis(), pxField.value);
  if (!target) {
    setStatus(translateText("1〜{0} の整数を指定してください", RESIZE_MAX_SIDE), true);
    refreshResult();
    return;
  }
  const { currentPath, shownName } = currentNames();
  const defaultName = `${outputBase(currentPath, shownName)}_${target.width}x${target.height}.${outputExtension(currentPath, shownName)}`;
  await saveCanvasResult(resizeTool, {
    title: "サイズを変更した画像を保存",
    defaultName,
    filters: PNG_JPEG_FILTERS,
    encode: async (path) => {
      const picture = await decodeStageImage();
      const made = picture ? canvasWithContext(target.width, target.height) : null;
      if (!made) return null;
      made.context.imageSmoothingEnabled = true;
      made.context.imageSmoothingQuality = "high";
      const { type, quality } = encodingFor(path);
      try {
        made.context.drawImage(picture, 0, 0, target.width, target.height);
        return await encodeCanvas(made.canvas, type, quality);
      } finally {
        releaseCanvas(made.canvas);
      }
    },
    successText: (name) => translateText("保存しました: {0}（{1} × {2}px）", name, target.width, target.height),
  });
}

const resizeTool = {
  isOpen: () => resize.open,
  close: closeResize,
  setBusy: setRunning,
  setSaveLabel: (text) => setSaveLabel(text),
  refresh: refreshResult,
  takeKey(event) {
    if (event.key === "Escape") {
      event.preventDefault();
      cancelResize();
      return true;
    }
    if (event.key === "Enter") {
      event.preventDefault();
      if (!saveButton.disabled && !resize.busy) resizeAndSave();
      return true;
    }
    return false;
  },
};

export function initResize() {
  overlay = requireElement("#image-resize-overlay");
  sourceText = requireElement("#image-resize-source");
  methodInputs = requireElements("input[name=image-resize-method]");
  axisInputs = requireElements("input[name=image-resize-axis]");
  pxField = requireElement("#image-resize-px");
  pxLabel = requireElement("#image-resize-px-label");
  normalControls = requireElement("#image-resize-normal-controls");
  aiControls = requireElement("#image-resize-ai-controls");
  resultText = requireElement("#image-resize-result");
  statusText = requireElement("#image-resize-status");
  progressTrack = requireElement("#image-resize-progress-track");
  progressFill = requireElement("#image-resize-progress-fill");
  saveButton = requireElement("#image-resize-save");
  setSaveLabel = buttonLabel(saveButton);

  requireElement("#image-resize-button").addEventListener("click", (event) => {
    event.stopPropagation();
    startResize();
  });
  for (const input of methodInputs) input.addEventListener("change", onMethodChange);
  for (const input of axisInputs) input.addEventListener("change", applyAxis);
  aiControls.addEventListener("change", () => runAi("refresh"));
  pxField.addEventListener("input", refreshResult);
  pxField.addEventListener("keydown", (event) => {
    if (event.key === "Enter" || event.key === "Escape") resizeTool.takeKey(event);
  });
  saveButton.addEventListener("click", resizeAndSave);
  requireElement("#image-resize-cancel").addEventListener("click", cancelResize);
  overlay.addEventListener("click", (event) => {
    if (event.target === overlay && !resize.busy) closeResize();
  });
  registerStageTool(resizeTool);
}
