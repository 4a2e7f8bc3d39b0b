// The AI method of the image resize dialog: support check, one run with its
// save dialog, progress and cancel. The resize dialog owns its elements and
// hands them in as an adapter:
//   { sourcePath, sourceWidth, sourceHeight,   // the displayed image
//     model(), checkedScale(),                 // the AI radio groups
//     setSupportKnown(bool), setRunning(bool), // disables inputs, save label
//     isOpen(), close(), refreshResult(),
//     showStatus(text | null), showProgress(percent, message) }
import { translateText } from "../../i18n/index.js";
import { currentLabels, inDesktopShell, invoke, listen } from "../../shell/core.js";
import { save } from "../../shell/dialog.js";
import { errorText } from "../error-text.js";
import { askPageHooks } from "../page-hooks.js";
import { openMediaPath } from "../show-media.js";
import { setStatus } from "../status-line.js";
import { aiDefaultPath, aiOutputPath, aiScale, aiTarget, isOwnProgress, MAX_AI_SIDE, noGpuMessage } from "./upscale-rules.js";
import { videoUpscaleRunning } from "./video-dialog.js";

const t = (key, ...values) => translateText(key, ...values);
let persistentListener = false;
let running = false;
let pending = null; // resolves the run waiting for its done event

function onImageProgress({ payload }) {
  if (!isOwnProgress(payload, currentLabels()?.webview)) return;
  if (!running && !pending) return;
  pending?.progress(payload);
  if (payload.done === true && pending) {
    const finish = pending.finish;
    pending = null;
    finish(payload.error ? { failed: String(payload.error) } : { failed: null });
  }
}

async function ensureListening() {
  if (persistentListener) return;
  persistentListener = true;
  await listen("image-upscale-progress", onImageProgress).catch(() => {
    persistentListener = false;
  });
}

// The support check when the AI method is chosen; refreshes the result line.
export async function checkAiSupport(dialog) {
  if (!inDesktopShell()) {
    dialog.setSupportKnown(false);
    dialog.showStatus(t("AI拡大はアプリ版でのみ使えます"));
  } else {
    try {
      const support = await invoke("check_upscale_support", {});
      dialog.setSupportKnown(!!support?.supported);
      dialog.showStatus(support?.supported ? null : t(noGpuMessage(support?.message)));
    } catch (error) {
      dialog.setSupportKnown(false);
      dialog.showStatus(errorText(error, t("高画質化の確認に失敗しました")));
    }
  }
  dialog.refreshResult();
}

// Asks where to save. A name typed without an image extension gets one, and
// that changed name goes through the save dialog again, so an existing file
// is never overwritten without the dialog's own confirmation.
async function askOutput(imagePath, scale) {
  const { defaultPath, extension } = aiDefaultPath(imagePath, scale);
  const filters = [
    { name: "PNG", extensions: ["png"] },
    { name: "JPEG", extensions: ["jpg", "jpeg"] },
  ];
  const title = t("AI拡大した画像を保存");
  const chosen = await save({ title, defaultPath, filters }).catch(() => null);
  if (!chosen) return null;
  const output = aiOutputPath(chosen, extension);
  if (!output.appended) return output.path;
  return save({ title, defaultPath: output.path, filters }).catch(() => null);
}

// One AI run from the save button (or Enter).
export async function runAiResize(dialog) {
  if (running) return;
  if (!inDesktopShell()) {
    dialog.setSupportKnown(false);
    dialog.showStatus(t("AI拡大はアプリ版でのみ使えます"));
    dialog.refreshResult();
    return;
  }
  if (!dialog.sourcePath) {
    dialog.showStatus(t("AI拡大するにはファイルから画像を開いてください"));
    return;
  }
  if (videoUpscaleRunning()) return;
  if (askPageHooks("transcription-running")) {
    dialog.showStatus(t("文字起こしの実行中は高画質化できません"));
    return;
  }
  const model = dialog.model();
  const scale = aiScale(model, dialog.checkedScale());
  const target = aiTarget(dialog.sourceWidth, dialog.sourceHeight, scale);
  if (!target) {
    dialog.showStatus(t("1〜{0} の整数を指定してください", MAX_AI_SIDE));
    return;
  }
  try {
    const support = await invoke("check_upscale_support", {});
    if (!support?.supported) {
      dialog.setSupportKnown(false);
      dialog.showStatus(t(noGpuMessage(support?.message)));
      dialog.refreshResult();
      return;
    }
  } catch (error) {
    dialog.setSupportKnown(false);
    dialog.showStatus(errorText(error, t("高画質化の確認に失敗しました")));
    return;
  }
  const output = await askOutput(dialog.sourcePath, scale);
  if (!output) {
    setStatus(t("保存をキャンセルしました"), true);
    return;
  }

  running = true;
  dialog.setRunning(true);
  dialog.showProgress(1, t("準備中…"));
  await ensureListening();
  let result;
  try {
    await invoke("ensure_ffmpeg", {});
    await invoke("prepare_upscale_runtime", {});
    const done = new Promise((resolve) => {
      pending = {
        progress: (payload) => {
          if (dialog.isOpen()) dialog.showProgress(payload.percent, payload.message ?? "");
        },
        finish: resolve,
      };
    });
    await invoke("start_image_upscale", { input: dialog.sourcePath, output, model, scale });
    result = await done;
  } catch (error) {
    pending = null;
    result = { failed: errorText(error, t("AI拡大に失敗しました")) };
  }
  running = false;
  if (result.failed !== null) {
    const text = result.failed || t("AI拡大に失敗しました");
    if (dialog.isOpen()) dialog.showStatus(text);
    else setStatus(text);
  } else {
    if (dialog.isOpen()) dialog.close();
    const name = output.slice(Math.max(output.lastIndexOf("/"), output.lastIndexOf("\\")) + 1);
    setStatus(t("保存しました: {0}（{1} × {2}px）", name, target.width, target.height), true);
    await openMediaPath(output);
  }
  if (dialog.isOpen()) dialog.setRunning(false);
}

// The dialog's cancel step during a run; false when no run goes (the dialog
// then closes as usual).
export async function cancelAiResize(dialog) {
  if (!running) return false;
  dialog.showProgress(0, t("AI拡大をキャンセルしています…"));
  try {
    await invoke("cancel_upscale", {});
  } catch (error) {
    setStatus(errorText(error, t("キャンセルに失敗しました")));
  }
  return true;
}

export function aiResizeRunning() {
  return running;
}
