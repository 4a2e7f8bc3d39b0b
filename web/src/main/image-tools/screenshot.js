// The screenshot of the playing video's current frame, saved as PNG or JPEG
// through the save dialog (a download outside the shell).
import { inDesktopShell, invoke, translateText } from "../../i18n/index.js";
import { noteWrittenFile } from "../browser/written-files.js";
import { requireElement } from "../dom.js";
import { baseName } from "../media-kinds.js";
import { openState } from "../open-state.js";
import { setStatus } from "../status-line.js";
import { downloadBlob, encodeCanvas, releaseCanvas } from "./canvas-io.js";
import { CREATE_FAILED, SAVE_CANCELED, SAVE_FAILED, chooseSavePath } from "./save-flow.js";
import { PNG_JPEG_FILTERS, encodingFor, screenshotName } from "./save-names.js";
import { grabVideoFrame, videoUsable } from "./video-frame.js";

let video = null;
// () -> true while the toolbar is arranged or the image search is open.
let blocked = () => false;

export async function takeScreenshot() {
  if (blocked()) return;
  if (openState.audio || openState.image) {
    setStatus(translateText("音声・画像ファイルではスクリーンショットできません"), true);
    return;
  }
  if (!openState.open || !videoUsable(video)) {
    setStatus(translateText("スクリーンショットを撮れる動画がありません"), true);
    return;
  }
  const grabbed = grabVideoFrame(video);
  if (grabbed.error) {
    setStatus(translateText(grabbed.error === "context" ? CREATE_FAILED : "この動画からは画像を保存できません"), true);
    return;
  }
  const { canvas } = grabbed;
  const defaultName = screenshotName(openState.currentPath, video.currentTime);
  try {
    if (!inDesktopShell()) {
      const blob = await encodeCanvas(canvas, "image/png");
      if (!blob) {
        setStatus(translateText(CREATE_FAILED), true);
        return;
      }
      downloadBlob(blob, defaultName);
      setStatus(translateText("保存しました: {0}", defaultName), true);
      return;
    }
    await saveScreenshot(canvas, defaultName);
  } finally {
    releaseCanvas(canvas);
  }
}

async function saveScreenshot(canvas, defaultName) {
  try {
    const path = await chooseSavePath({ title: "スクリーンショットを保存", defaultPath: defaultName, filters: PNG_JPEG_FILTERS });
    if (path === null) {
      setStatus(translateText(SAVE_CANCELED), true);
      return;
    }
    const { type, quality } = encodingFor(path);
    const blob = await encodeCanvas(canvas, type, quality);
    if (!blob) {
      setStatus(translateText(CREATE_FAILED), true);
      return;
    }
    const data = Array.from(new Uint8Array(await blob.arrayBuffer()));
    await invoke("save_image_file", { path, data });
    setStatus(translateText("保存しました: {0}", baseName(path)), true);
    await noteWrittenFile(path);
  } catch (error) {
    // The back end's own wording is not shown here; a script error is.
    setStatus(error instanceof Error && error.message ? error.message : translateText(SAVE_FAILED));
  }
}

export function initScreenshot(isBlocked) {
  video = requireElement("#video");
  blocked = isBlocked;
}
