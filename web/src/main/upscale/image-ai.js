// The AI method of the image resize dialog: support check, one run with its
// save dialog, progress and cancel. The resize dialog owns its elements and
// hands in its panel (see the "image-resize-ai" seam):
//   { sourcePath(), sourceSize(), isOpen(), isAiChosen(), close(), setRunning(bool),
//     setSupportKnown(bool), setAiTarget(target | null),
//     showStatus(text | null), showProgress(percent, text) }
// The model and scale come from the upscaling part's own radio groups.
import { translateText } from "../../i18n/index.js";
import { currentLabels, inDesktopShell, invoke, listen } from "../../shell/core.js";
import { chooseSavePath, openSavedImage } from "../image-tools/save-flow.js";
import { PNG_JPEG_FILTERS } from "../image-tools/save-names.js";
import { errorText } from "../error-text.js";
import { askPageHooks } from "../page-hooks.js";
import { setStatus } from "../status-line.js";
import { aiAcceptedExtensions, aiDefaultPath, aiScale, aiTarget, isOwnProgress, MAX_AI_SIDE, noGpuMessage } from "./upscale-rules.js";
import { videoUpscaleRunning } from "./video-dialog.js";

const t = (key, ...values) => translateText(key, ...values);
let persistentListener = false;
let running = false;
let pending = null; // the run waiting for its done event: {progress, finish}

function onImageProgress({ payload }) {
  if (!isOwnProgress(payload, currentLabels()?.webview)) return;
  if (!pending) return;
  pending.progress(payload);
  if (payload.done === true) {
    const { finish } = pending;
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

function refuseOutsideShell(panel) {
  panel.setSupportKnown(false);
  panel.showStatus(t("AI拡大はアプリ版でのみ使えます"));
}

// Asks the back end; true when supported, else the refusal is shown. An
// answer that arrives after the AI method was left changes nothing.
async function supportConfirmed(panel) {
  let answer;
  try {
    const support = await invoke("check_upscale_support", {});
    answer = support?.supported === true ? null : t(noGpuMessage(support?.message));
  } catch (error) {
    answer = errorText(error, t("高画質化の確認に失敗しました"));
  }
  if (!panel.isAiChosen()) return false;
  panel.setSupportKnown(answer === null);
  if (answer !== null) panel.showStatus(answer);
  return answer === null;
}

// The support check when the AI method is chosen.
export async function checkAiSupport(panel) {
  if (!inDesktopShell()) {
    refuseOutsideShell(panel);
    return;
  }
  if (await supportConfirmed(panel)) panel.showStatus(null);
}

// Asks where to save. A name typed without an image extension gets one, and
// that changed name goes through the save dialog again, so an existing file
// is never overwritten without the dialog's own confirmation.
function askOutput(imagePath, scale) {
  const { defaultPath, extension } = aiDefaultPath(imagePath, scale);
  return chooseSavePath({
    title: "AI拡大した画像を保存",
    defaultPath,
    filters: PNG_JPEG_FILTERS,
    accepted: aiAcceptedExtensions(extension),
  }).catch(() => null);
}

// Starts the job and waits for its done event: {failed: text or null}.
async function upscaleImage(panel, job) {
  try {
    await invoke("ensure_ffmpeg", {});
    await invoke("prepare_upscale_runtime", {});
    const done = new Promise((resolve) => {
      pending = {
        progress: (payload) => {
          if (panel.isOpen()) panel.showProgress(payload.percent, String(payload.message ?? ""));
        },
        finish: resolve,
      };
    });
    await invoke("start_image_upscale", job);
    return await done;
  } catch (error) {
    pending = null;
    return { failed: errorText(error, t("AI拡大に失敗しました")) };
  }
}

// One AI run from the save button (or Enter), with the chosen model and
// checked scale.
export async function runAiResize(panel, model, checkedScale) {
  if (running) return;
  if (!inDesktopShell()) {
    refuseOutsideShell(panel);
    return;
  }
  const input = panel.sourcePath();
  if (!input) {
    panel.showStatus(t("AI拡大するにはファイルから画像を開いてください"));
    return;
  }
  if (videoUpscaleRunning()) return;
  if (askPageHooks("transcription-running")) {
    panel.showStatus(t("文字起こしの実行中は高画質化できません"));
    return;
  }
  const scale = aiScale(model, checkedScale);
  const { width, height } = panel.sourceSize();
  const target = aiTarget(width, height, scale);
  if (!target) {
    panel.showStatus(t("1〜{0} の整数を指定してください", MAX_AI_SIDE));
    return;
  }
  if (!(await supportConfirmed(panel))) return;
  const output = await askOutput(input, scale);
  if (!output) {
    setStatus(t("保存をキャンセルしました"), true);
    return;
  }

  running = true;
  panel.setRunning(true);
  panel.showProgress(1, t("準備中…"));
  await ensureListening();
  const result = await upscaleImage(panel, { input, output, model, scale });
  running = false;
  if (result.failed !== null) {
    const text = result.failed || t("AI拡大に失敗しました");
    if (panel.isOpen()) panel.showStatus(text);
    else setStatus(text);
  } else {
    if (panel.isOpen()) panel.close();
    const name = output.slice(Math.max(output.lastIndexOf("/"), output.lastIndexOf("\\")) + 1);
    setStatus(t("保存しました: {0}（{1} × {2}px）", name, target.width, target.height), true);
    // The result opens whatever was opened or left while the job ran.
    await openSavedImage(output);
  }
  if (panel.isOpen()) panel.setRunning(false);
}

// The dialog's cancel during a run.
export async function cancelAiResize(panel) {
  panel.showProgress(0, t("AI拡大をキャンセルしています…"));
  try {
    await invoke("cancel_upscale", {});
  } catch (error) {
    setStatus(errorText(error, t("キャンセルに失敗しました")));
  }
}

export function aiResizeRunning() {
  return running;
}
