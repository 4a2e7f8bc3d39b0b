// The conversion panel: a file on disk is converted by ffmpeg in the back
// end; a picture from the page's own file picker is encoded in the page.
import { inDesktopShell, invoke, translateText } from "../../i18n/index.js";
import { requireElement } from "../dom.js";
import { errorText } from "../error-text.js";
import { baseName } from "../media-kinds.js";
import { setStatus } from "../status-line.js";
import { canvasWithContext, decodeStageImage, downloadBlob, encodeCanvas, releaseCanvas } from "./canvas-io.js";
import { currentNames } from "./current-file.js";
import { SAVE_CANCELED, chooseSavePath, openWhenSaved, saveImageBytes } from "./save-flow.js";
import { CONVERT_FORMATS, convertName, convertQuality, defaultSavePath, sourceFormat } from "./save-names.js";
import { buttonLabel, pictureForTool } from "./tool-base.js";
import { registerStageTool } from "./tool-registry.js";

const CONVERT_FAILED = "画像の変換に失敗しました";

let overlay = null;
let slider = null;
let sliderValue = null;
let cancelButton = null;
// format -> {button, setLabel}
const formatButtons = new Map();

const convert = { open: false, busy: false };

function refreshConvert() {
  const own = convertibleFormat();
  for (const [format, { button }] of formatButtons) {
    button.hidden = format === own;
    button.disabled = convert.busy;
  }
  slider.disabled = convert.busy;
  cancelButton.disabled = convert.busy;
  sliderValue.textContent = slider.value;
}

// The name the conversion goes by: the current file's, else the shown one.
function currentName() {
  const { currentPath, shownName } = currentNames();
  return currentPath || shownName;
}

const convertibleFormat = () => sourceFormat(currentName());

export function startConvert() {
  if (!pictureForTool("変換できる画像がありません（JPEG / PNG / WebP / AVIF）")) return;
  if (convertibleFormat() === null) {
    setStatus(translateText("変換できる画像がありません（JPEG / PNG / WebP / AVIF）"), true);
    return;
  }
  Object.assign(convert, { open: true, busy: false });
  overlay.hidden = false;
  refreshConvert();
}

export function closeConvert() {
  Object.assign(convert, { open: false, busy: false });
  overlay.hidden = true;
  for (const { setLabel } of formatButtons.values()) setLabel(null);
}

// The picture encoded in the page in the format, or null.
async function encodeInPage(format, quality) {
  const source = await decodeStageImage();
  if (!source || source.naturalWidth === 0 || source.naturalHeight === 0) return null;
  const made = canvasWithContext(source.naturalWidth, source.naturalHeight);
  if (!made) return null;
  try {
    made.context.drawImage(source, 0, 0);
    const { mime } = CONVERT_FORMATS[format];
    return await encodeCanvas(made.canvas, mime, mime === "image/png" ? undefined : quality / 100);
  } finally {
    releaseCanvas(made.canvas);
  }
}

const notEncodedText = (format) =>
  translateText(format === "avif" ? "この環境では AVIF を保存できません" : CONVERT_FAILED);

async function convertInShell(format, q) {
  const openSaved = openWhenSaved();
  const { currentPath } = currentNames();
  const spec = CONVERT_FORMATS[format];
  const path = await chooseSavePath({
    title: "変換した画像を保存",
    defaultPath: defaultSavePath(currentPath, convertName(currentName(), format)),
    filters: [spec.filter],
    accepted: spec.accepted,
  });
  if (path === null) {
    setStatus(translateText(SAVE_CANCELED), true);
    return;
  }
  if (currentPath) {
    await invoke("ensure_ffmpeg");
    await invoke("convert_image_file", { input: currentPath, output: path, format, quality: q });
  } else {
    const blob = await encodeInPage(format, q);
    if (!blob) {
      setStatus(notEncodedText(format), true);
      return;
    }
    await saveImageBytes(path, await blob.arrayBuffer());
  }
  closeConvert();
  setStatus(translateText("保存しました: {0}", baseName(path)), true);
  await openSaved(path);
}

export async function convertAndSave(format) {
  if (!convert.open || convert.busy) return;
  const q = convertQuality(slider.value);
  convert.busy = true;
  formatButtons.get(format).setLabel(translateText("変換中…"));
  refreshConvert();
  try {
    if (inDesktopShell()) {
      await convertInShell(format, q);
    } else {
      const blob = await encodeInPage(format, q);
      if (!blob) {
        setStatus(notEncodedText(format), true);
        return;
      }
      const name = convertName(currentName(), format);
      downloadBlob(blob, name);
      closeConvert();
      setStatus(translateText("保存しました: {0}", name), true);
    }
  } catch (error) {
    setStatus(errorText(error, translateText(CONVERT_FAILED)));
  } finally {
    if (convert.open) {
      convert.busy = false;
      for (const { setLabel } of formatButtons.values()) setLabel(null);
      refreshConvert();
    }
  }
}

const convertTool = {
  isOpen: () => convert.open,
  close: closeConvert,
  takeKey(event) {
    if (event.key === "Escape") {
      event.preventDefault();
      if (!convert.busy) closeConvert();
      return true;
    }
    return event.key === "Enter";
  },
};

export function initConvert() {
  overlay = requireElement("#image-convert-overlay");
  slider = requireElement("#image-convert-quality");
  sliderValue = requireElement("#image-convert-quality-value");
  cancelButton = requireElement("#image-convert-cancel");
  for (const format of Object.keys(CONVERT_FORMATS)) {
    const button = requireElement(`#image-convert-${format}`);
    formatButtons.set(format, { button, setLabel: buttonLabel(button) });
    button.addEventListener("click", () => convertAndSave(format));
  }
  requireElement("#image-convert-button").addEventListener("click", (event) => {
    event.stopPropagation();
    startConvert();
  });
  slider.addEventListener("input", () => {
    sliderValue.textContent = slider.value;
  });
  cancelButton.addEventListener("click", () => {
    if (!convert.busy) closeConvert();
  });
  overlay.addEventListener("click", (event) => {
    if (event.target === overlay && !convert.busy) closeConvert();
  });
  registerStageTool(convertTool);
}
