// The save procedure shared by the canvas tools: the shell's save dialog,
// the encoding that the chosen name asks for, the raw-byte save and the
// opening of the saved picture; outside the shell a download.
import { inDesktopShell, invoke, translateText } from "../../i18n/index.js";
import { save as saveDialog } from "../../shell/dialog.js";
import { clearImagePlaylist } from "../browser/image-playlist.js";
import { noteWrittenFile } from "../browser/written-files.js";
import { errorText } from "../error-text.js";
import { baseName } from "../media-kinds.js";
import { openState } from "../open-state.js";
import { openMediaPath, openStillWanted } from "../show-media.js";
import { setStatus } from "../status-line.js";
import { downloadBlob } from "./canvas-io.js";
import { completedPath, defaultSavePath, isImageSavePath } from "./save-names.js";

export const SAVE_FAILED = "画像の保存に失敗しました";
export const CREATE_FAILED = "画像の作成に失敗しました";
export const SAVE_CANCELED = "保存をキャンセルしました";

// The path the user confirmed in the save dialog, or null when cancelled.
// When the name lacks an extension of `accepted`, the dialog is shown again
// with the completed name: a name is written only as the user confirmed it,
// so the dialog's overwrite question always covers the file written.
export async function chooseSavePath({ title, defaultPath, filters, accepted = null }) {
  let proposed = defaultPath;
  for (;;) {
    const chosen = await saveDialog({ title: translateText(title), defaultPath: proposed, filters });
    if (typeof chosen !== "string" || chosen === "") return null;
    if (accepted === null) return chosen;
    const completed = completedPath(chosen, accepted);
    if (completed === chosen) return chosen;
    proposed = completed;
  }
}

export function saveImageBytes(path, bytes) {
  return invoke("save_image_bytes", bytes, { headers: { "X-Path": encodeURIComponent(path) } });
}

// Opens a written picture anew, with its folder's image list fetched again.
export async function openSavedImage(path) {
  clearImagePlaylist();
  await noteWrittenFile(path);
  await openMediaPath(path);
}

// The opening of a picture once it is written, asked for as its save
// begins: `(path) => promise`. It opens the picture anew unless the file was
// left or another one opened before the write ended; then the lists that
// show the picture's folder only learn of the written file.
export function openWhenSaved() {
  const wanted = openStillWanted();
  return (path) => (wanted() ? openSavedImage(path) : noteWrittenFile(path));
}

export function reportSaved(text) {
  setStatus(text, true);
}

// tool: {setBusy(bool), setSaveLabel(text or null), close(), isOpen(), refresh()}
// job: {title, defaultName, filters, accepted, encode(path) -> Blob or null,
//       successText(name), openAlways}
export async function saveCanvasResult(tool, job) {
  if (!inDesktopShell()) {
    const blob = await job.encode(job.defaultName);
    if (!blob) {
      setStatus(translateText(CREATE_FAILED), true);
      return;
    }
    downloadBlob(blob, job.defaultName);
    tool.close();
    reportSaved(job.successText(job.defaultName));
    return;
  }
  const openSaved = openWhenSaved();
  tool.setBusy(true);
  try {
    const path = await chooseSavePath({
      title: job.title,
      defaultPath: defaultSavePath(openState.currentPath, job.defaultName),
      filters: job.filters,
      accepted: job.accepted ?? null,
    });
    if (path === null) {
      setStatus(translateText(SAVE_CANCELED), true);
      return;
    }
    const blob = await job.encode(path);
    if (!blob) {
      setStatus(translateText(CREATE_FAILED), true);
      return;
    }
    tool.setSaveLabel(translateText("保存中…"));
    await saveImageBytes(path, await blob.arrayBuffer());
    tool.close();
    reportSaved(job.successText(baseName(path)));
    await (job.openAlways || isImageSavePath(path) ? openSaved(path) : noteWrittenFile(path));
  } catch (error) {
    setStatus(errorText(error, translateText(SAVE_FAILED)));
  } finally {
    if (tool.isOpen()) {
      tool.setBusy(false);
      tool.setSaveLabel(null);
      tool.refresh();
    }
  }
}
