// The video upscale dialog of the toolbar's upscale button, its progress and
// the completion dialog. Only the job this window started moves its bar.
import { translateText } from "../../i18n/index.js";
import { currentLabels, inDesktopShell, invoke, listen } from "../../shell/core.js";
import { save } from "../../shell/dialog.js";
import { noteWrittenFile } from "../browser/written-files.js";
import { requireElement } from "../dom.js";
import { errorText } from "../error-text.js";
import { openState } from "../open-state.js";
import { addPageHook, askPageHooks } from "../page-hooks.js";
import { isMediaReady, refreshControls } from "../refresh-controls.js";
import { setStatus } from "../status-line.js";
import {
  durationParts, finishedAtText, isOwnProgress, progressWidth, videoDefaultName,
  videoScale,
} from "./upscale-rules.js";

const STATUS_MS = 5000;
// output: the file the running job writes.
const state = { open: false, running: false, startedAt: null, output: null, listening: false };
let ui = null;

const t = (key, ...values) => translateText(key, ...values);

function showProgress(percent, message) {
  ui.fill.style.width = progressWidth(percent);
  ui.status.textContent = message;
}

function refresh() {
  ui.start.disabled = state.running;
  refreshControls();
}

function isVideoOpen() {
  return (
    inDesktopShell() && !!openState.currentPath && openState.open && !openState.audio &&
    !openState.image && isMediaReady()
  );
}

function transcriptionRunning() {
  return askPageHooks("transcription-running");
}

function toolbarEditing() {
  return document.body.classList.contains("is-toolbar-editing");
}

function closeDialog() {
  state.open = false;
  ui.overlay.hidden = true;
  refresh();
}

function resetDialog() {
  showProgress(0, t("モデルと倍率を選んで開始してください"));
  ui.start.disabled = false;
  ui.cancel.textContent = t("キャンセル");
}

function openDone(elapsedMs) {
  const [key, ...values] = durationParts(elapsedMs);
  ui.doneDuration.textContent = t("所要時間: {0}", t(key, ...values));
  ui.doneFinishedAt.textContent = t("終了時刻: {0}", finishedAtText(new Date()));
  ui.done.hidden = false;
  ui.doneClose.focus();
}

function closeDone() {
  ui.done.hidden = true;
  ui.doneDuration.textContent = "";
  ui.doneFinishedAt.textContent = "";
}

function onProgress({ payload }) {
  if (!isOwnProgress(payload, currentLabels()?.webview)) return;
  showProgress(payload.percent, payload.message ?? "");
  if (payload.done !== true) return;
  const { startedAt, output } = state;
  state.startedAt = null;
  state.output = null;
  state.running = false;
  refresh();
  if (payload.error) {
    setStatus(String(payload.error));
    return;
  }
  if (output !== null) noteWrittenFile(output);
  closeDialog();
  openDone(startedAt === null ? 0 : Math.max(0, Date.now() - startedAt));
}

async function openVideoDialog() {
  if (toolbarEditing() || state.running) return;
  if (transcriptionRunning()) {
    setStatus(t("文字起こしの実行中は高画質化できません"), STATUS_MS);
    return;
  }
  if (!isVideoOpen()) {
    setStatus(t("高画質化できる動画を開いてください"));
    return;
  }
  closeDone();
  let support;
  try {
    support = await invoke("check_upscale_support", {});
  } catch (error) {
    setStatus(errorText(error, t("高画質化の確認に失敗しました")));
    return;
  }
  if (!support?.supported) {
    setStatus(support?.message ? support.message : t("高画質化に対応していません"), STATUS_MS);
    return;
  }
  if (!state.listening) {
    state.listening = true;
    listen("upscale-progress", onProgress).catch(() => {
      state.listening = false;
    });
  }
  resetDialog();
  state.open = true;
  ui.overlay.hidden = false;
  refresh();
}

async function startVideoJob() {
  if (!isVideoOpen() || state.running) return;
  if (transcriptionRunning()) {
    setStatus(t("文字起こしの実行中は高画質化できません"), STATUS_MS);
    return;
  }
  const input = openState.currentPath;
  const checked = ui.overlay.querySelector('input[name="upscale-scale"]:checked');
  const scale = videoScale(checked?.value);
  const output = await save({
    title: t("高画質化した動画を保存"),
    defaultPath: videoDefaultName(input, scale),
    filters: [{ name: t("動画"), extensions: ["mp4", "mkv", "mov"] }],
  }).catch(() => null);
  if (!output) {
    setStatus(t("保存をキャンセルしました"), true);
    return;
  }
  state.running = true;
  state.startedAt = Date.now();
  state.output = output;
  refresh();
  showProgress(1, t("準備中…"));
  try {
    await invoke("ensure_ffmpeg", {});
    await invoke("prepare_upscale_runtime", {});
    await invoke("start_upscale", { input, output, model: "animevideov3", scale });
  } catch (error) {
    state.running = false;
    state.startedAt = null;
    state.output = null;
    const text = errorText(error, t("高画質化を開始できませんでした"));
    showProgress(0, text);
    setStatus(text);
    refresh();
  }
}

async function cancelVideoDialog() {
  if (!state.running) {
    closeDialog();
    resetDialog();
    return;
  }
  showProgress(0, t("キャンセルしています…"));
  ui.start.disabled = true;
  try {
    await invoke("cancel_upscale", {});
  } catch (error) {
    setStatus(errorText(error, t("キャンセルに失敗しました")));
  }
}

const doneOpen = () => ui !== null && !ui.done.hidden;

// The window's key handler: each open dialog holds the keys. Escape closes
// the notice, and cancels a running upscale or else closes the dialog.
function pushOpenDialogs(open) {
  if (doneOpen()) open.push("upscale-done");
  if (state.open) open.push("upscale");
}

function onEscape(name) {
  if (name === "upscale-done" && doneOpen()) closeDone();
  else if (name === "upscale" && state.open) cancelVideoDialog();
}

export function initUpscaleDialogs() {
  ui = {
    overlay: requireElement("#upscale-overlay"),
    status: requireElement("#upscale-status"),
    fill: requireElement("#upscale-progress-fill"),
    start: requireElement("#upscale-start"),
    cancel: requireElement("#upscale-cancel"),
    done: requireElement("#upscale-done-overlay"),
    doneDuration: requireElement("#upscale-done-duration"),
    doneFinishedAt: requireElement("#upscale-done-finished-at"),
    doneClose: requireElement("#upscale-done-close"),
  };
  ui.start.addEventListener("click", () => startVideoJob());
  ui.cancel.addEventListener("click", () => cancelVideoDialog());
  ui.doneClose.addEventListener("click", closeDone);
  addPageHook("open-key-dialogs", pushOpenDialogs);
  addPageHook("key-dialog-escape", onEscape);
  addPageHook("toolbar-action", (id) => {
    if (id !== "upscale") return false;
    openVideoDialog();
    return true;
  });
  addPageHook("control-facts", (facts) => {
    facts.upscaleRunning = facts.upscaleRunning || state.running;
    facts.upscaleDialogOpen = state.open;
  });
}

// Whether a video upscale started in this window runs.
export function videoUpscaleRunning() {
  return state.running;
}
