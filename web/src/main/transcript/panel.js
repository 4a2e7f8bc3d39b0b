// The transcription panel #transcript-overlay: the user picks the language,
// the device when a GPU is offered, and whether a Japanese translation
// follows; the page checks readiness, makes sure ffmpeg is there, starts the
// back-end job, follows this job's events in the panel and the job chip, and
// at the end lists the sentences and writes X.srt beside the media file.
import { translateText } from "../../i18n/index.js";
import { inDesktopShell, invoke, listen } from "../../shell/core.js";
import { companionPath, readCompanion, writeCompanion } from "../browser/index.js";
import { defaultControlFacts } from "../control-rules.js";
import { requireElement } from "../dom.js";
import { errorText } from "../error-text.js";
import { hideJobChip, showJobChip } from "../job-chip.js";
import { baseName } from "../media-kinds.js";
import { openState } from "../open-state.js";
import { addPageHook, askPageHooks, runPageHooks } from "../page-hooks.js";
import { readStoredText, writeStoredJson, writeStoredText } from "../player/stored.js";
import { formatTime } from "../player/time-format.js";
import { isMediaReady, refreshControls } from "../refresh-controls.js";
import { BRIEF_STATUS_MS, setStatus } from "../status-line.js";
import {
  DEVICE_KEY, IDLE_JOB, LANGUAGES, LANGUAGE_KEY, SPEED_KEY, estimateLines, followJob, parseSpeed, preparingJob,
  readinessLines, recordedSpeed, runningView, startLanguage, startingJob, storedDevice, storedLanguage,
} from "./panel-rules.js";
import { cacheSegments } from "./segment-cache.js";
import { cleanSegments } from "./segments.js";
import { japaneseLines, transcriptSentences } from "./state.js";
import { buildSrtText } from "./subtitle-text.js";

const ERROR_STATUS_MS = 5000;
const t = translateText;

const panel = {
  running: false,
  open: false,
  subscribed: false,
  job: IDLE_JOB,
  // {path, audio, language} of the running start.
  context: null,
};
let ui = null;
let video = null;
// Set by the page: {setTranscript(segments), setCaptionJa(on)}.
let transcriptList = null;

function radios(name) {
  return [...ui.overlay.querySelectorAll(`input[name="${name}"]`)];
}

function checkedValue(name) {
  return radios(name).find((radio) => radio.checked)?.value ?? null;
}

function check(name, value) {
  for (const radio of radios(name)) radio.checked = radio.value === value;
}

export function storedTranscriptLanguage() {
  return storedLanguage(readStoredText(LANGUAGE_KEY));
}

function selectedDevice() {
  if (ui.deviceFieldset.hidden) return "cpu";
  return checkedValue("transcript-device") === "gpu" ? "gpu" : "cpu";
}

function translationChosen() {
  return checkedValue("transcript-translate") === "on";
}

export function setTranscriptProgress(percent, text) {
  const value = Number(percent);
  ui.fill.style.width = `${Number.isFinite(value) ? Math.min(100, Math.max(0, value)) : 0}%`;
  ui.status.textContent = text;
}

function jobFacts() {
  const facts = defaultControlFacts();
  runPageHooks("control-facts", facts);
  return facts;
}

// The translation option is offered only in the desktop shell for English;
// the transcript translation adds its notices.
function updateTranslationControls() {
  const english = checkedValue("transcript-language") === "en";
  ui.translateFieldset.disabled = !inDesktopShell() || !english;
  if (!english) check("transcript-translate", "off");
  runPageHooks("translation-controls");
}

function updateFieldsets() {
  ui.languageFieldset.disabled = panel.running;
  updateTranslationControls();
}

function showEstimate() {
  const lines = estimateLines(parseSpeed(readStoredText(SPEED_KEY)), selectedDevice(), video.duration, t, formatTime);
  ui.estimate.textContent = lines.join("\n");
  ui.estimate.hidden = false;
}

async function showReadiness() {
  ui.readyNotice.hidden = true;
  let readiness;
  try {
    readiness = await invoke("check_transcript_ready", {});
  } catch {
    return;
  }
  const gpuOption = readiness?.gpuOption === true;
  if (ui.deviceFieldset.hidden === gpuOption) {
    ui.deviceFieldset.hidden = !gpuOption;
    check("transcript-device", storedDevice(readStoredText(DEVICE_KEY)));
  }
  const lines = readinessLines(readiness, selectedDevice(), t);
  ui.readyNotice.textContent = lines.join("\n");
  ui.readyNotice.hidden = lines.length === 0;
  showEstimate();
}

function resetPanel() {
  setTranscriptProgress(0, t("言語を選んで開始してください"));
  ui.start.disabled = false;
  showEstimate();
  check("transcript-language", storedTranscriptLanguage() ?? "en");
  check("transcript-translate", "off");
  updateFieldsets();
  showReadiness();
}

function closePanel() {
  panel.open = false;
  ui.overlay.hidden = true;
  if (!panel.running) resetPanel();
  refreshControls();
}

function subscribe() {
  if (panel.subscribed) return;
  panel.subscribed = true;
  listen("transcript-progress", ({ payload }) => onProgress(payload)).catch(() => {
    panel.subscribed = false;
  });
}

// Answers whether the panel opened.
export function openTranscriptPanel() {
  const facts = jobFacts();
  if (facts.toolbarEditing) return false;
  if (panel.running) {
    panel.open = true;
    ui.overlay.hidden = false;
    updateFieldsets();
    refreshControls();
    return true;
  }
  if (facts.upscaleRunning) {
    setStatus(t("高画質化の実行中は文字起こしできません"), ERROR_STATUS_MS);
    return false;
  }
  if (!inDesktopShell() || !openState.currentPath || !isMediaReady()) {
    setStatus(t("文字起こしできるファイルを開いてください"));
    return false;
  }
  subscribe();
  resetPanel();
  panel.open = true;
  ui.overlay.hidden = false;
  refreshControls();
  return true;
}

function languageLabel(code) {
  const pair = LANGUAGES.find(([value]) => value === code);
  return pair ? t(pair[1]) : code;
}

function refreshRunTitle() {
  const stored = storedTranscriptLanguage();
  ui.run.title = stored
    ? t("{0}で文字起こしします（右クリックで言語を選べます）", languageLabel(stored))
    : t("この音声を文字起こしします");
}

function endRunning() {
  panel.running = false;
  panel.job = IDLE_JOB;
  ui.start.disabled = false;
  updateFieldsets();
}

function showRunningChip(text, percent) {
  showJobChip(text, percent, cancelJob);
}

// The chip's stop action. The chip says "Stopping…" until the job's next
// event shows its progress and the stop button again, also after a refused
// cancel, which the status line reports.
function cancelJob() {
  invoke("cancel_transcript", {}).catch((error) => {
    setStatus(errorText(error, t("キャンセルに失敗しました")));
  });
}

export async function startTranscription() {
  const path = openState.currentPath;
  if (!inDesktopShell() || !path || panel.running) return;
  if (jobFacts().upscaleRunning) {
    setStatus(t("高画質化の実行中は文字起こしできません"), ERROR_STATUS_MS);
    return;
  }
  try {
    await invoke("check_transcript_ready", {});
  } catch (error) {
    setStatus(errorText(error, t("文字起こしの確認に失敗しました")));
    return;
  }
  const language = startLanguage(checkedValue("transcript-language"));
  writeStoredText(LANGUAGE_KEY, language);
  refreshRunTitle();
  panel.context = { path, audio: openState.audio, language };
  if (translationChosen() && language === "en") runPageHooks("warm-up-translation");
  const device = selectedDevice();
  subscribe();
  panel.running = true;
  panel.job = preparingJob(device, Date.now());
  ui.start.disabled = true;
  updateFieldsets();
  setTranscriptProgress(1, t("準備中…"));
  refreshControls();
  try {
    await invoke("ensure_ffmpeg", {});
    // The back end clears a cancel request at every start, so one made
    // while ffmpeg was being fetched is honoured here.
    if (panel.job.cancelled) {
      endRunning();
      setTranscriptProgress(0, t("キャンセルされました"));
      refreshControls();
      return;
    }
    panel.job = startingJob(panel.job);
    await invoke("start_transcript", { input: path, language, device });
  } catch (error) {
    endRunning();
    const text = errorText(error, t("文字起こしを開始できませんでした"));
    setTranscriptProgress(0, text);
    setStatus(text);
    refreshControls();
    return;
  }
  // The job's first events, or all of them, may have come before this answer.
  if (!panel.running) return;
  if (panel.job.stage === "starting") showRunningChip(t("文字起こしを準備しています…"), 1);
  if (panel.open) {
    panel.open = false;
    ui.overlay.hidden = true;
    refreshControls();
  }
}

// Writes X.srt of a finished job, unless the job found no sentence: an
// empty result never replaces a file that is there (a hand-made one, a
// silent track); the user is told instead.
async function writeTranscriptFile(path, segments) {
  const target = companionPath(path, "srt");
  if (segments.length > 0) {
    await writeCompanion(target, buildSrtText(segments));
    return;
  }
  const existing = await readCompanion(target);
  setStatus(
    existing?.found
      ? t("文が見つからなかったため、既存の字幕ファイルをそのまま残しました: {0}", baseName(target))
      : t("文が見つかりませんでした"),
    ERROR_STATUS_MS,
  );
  return false;
}

function finishWithSegments(list, job, message) {
  const speed = recordedSpeed(parseSpeed(readStoredText(SPEED_KEY)), job, Date.now(), list);
  if (speed) writeStoredJson(SPEED_KEY, speed);
  const { path, audio, language } = panel.context ?? {};
  const current = openState.currentPath;
  const segments = cleanSegments(list);
  const translate = translationChosen() && language === "en" && segments.length > 0;
  if (path && segments.length > 0) {
    if (!audio) cacheSegments(path, list);
    if (path === current) {
      transcriptList.setTranscript(list);
      if (translate) runPageHooks("translate-transcript", list);
    } else if (audio && translate) {
      runPageHooks("translate-closed-file", path, segments);
    }
  }
  if (segments.length > 0 || !path) setStatus(message || t("文字起こしが完了しました"), BRIEF_STATUS_MS);
  // A failed write shows its own message after this one.
  if (path) writeTranscriptFile(path, segments);
}

function onProgress(payload) {
  if (!panel.running) return;
  const job = panel.job;
  const step = followJob(job, payload);
  panel.job = step.job;
  if (!step.take) return;
  if (payload.done !== true) {
    const view = runningView(payload, t);
    setTranscriptProgress(view.percent, view.line);
    showRunningChip(view.chip, view.percent);
    return;
  }
  setTranscriptProgress(payload.percent, String(payload.message ?? ""));
  hideJobChip();
  endRunning();
  if (payload.error !== null && payload.error !== undefined) {
    setStatus(String(payload.error), ERROR_STATUS_MS);
    refreshControls();
    return;
  }
  if (Array.isArray(payload.segments)) finishWithSegments(payload.segments, step.job, String(payload.message ?? ""));
  panel.open = false;
  ui.overlay.hidden = true;
  resetPanel();
  refreshControls();
}

async function cancelPressed() {
  if (!panel.running) {
    closePanel();
    return;
  }
  try {
    await invoke("cancel_transcript", {});
  } catch (error) {
    setStatus(errorText(error, t("キャンセルに失敗しました")));
    return;
  }
  if (panel.job.stage === "preparing") panel.job = { ...panel.job, cancelled: true };
  setTranscriptProgress(0, t("キャンセルしています…"));
  ui.start.disabled = true;
}


function onTranslationChange() {
  const on = translationChosen();
  transcriptList.setCaptionJa(on);
  if (on && !panel.running && transcriptSentences().length > 0 && !japaneseLines() && askPageHooks("translate-transcript", transcriptSentences())) {
    return;
  }
  if (on) runPageHooks("warm-up-translation");
}

// Header button of the sentence list: with a stored language it starts at
// once, unless something runs or a transcript is listed.
function onRunClick() {
  const quick = storedTranscriptLanguage() !== null && !panel.running && transcriptSentences().length === 0;
  const opened = openTranscriptPanel();
  if (quick && opened && !panel.running) startTranscription();
}

export function transcriptionRunning() {
  return panel.running;
}

export function transcriptionPanelOpen() {
  return panel.open;
}

// While this page starts a job, ffmpeg's download shows in the panel.
export function showFfmpegProgress(text) {
  if (!panel.running || panel.job.stage !== "preparing") return false;
  setTranscriptProgress(1, text);
  return true;
}

export function initTranscriptPanel(page) {
  transcriptList = page;
  video = requireElement("#video");
  ui = {
    overlay: requireElement("#transcript-overlay"),
    languageFieldset: requireElement("#transcript-language-fieldset"),
    translateFieldset: requireElement("#transcript-translate-fieldset"),
    deviceFieldset: requireElement("#transcript-device-fieldset"),
    estimate: requireElement("#transcript-estimate"),
    readyNotice: requireElement("#transcript-ready-notice"),
    status: requireElement("#transcript-status"),
    fill: requireElement("#transcript-progress-fill"),
    start: requireElement("#transcript-start"),
    cancel: requireElement("#transcript-cancel"),
    run: requireElement("#audio-transcript-run"),
  };
  ui.start.addEventListener("click", () => startTranscription());
  ui.cancel.addEventListener("click", () => cancelPressed());
  for (const radio of radios("transcript-device")) {
    radio.addEventListener("change", () => {
      writeStoredText(DEVICE_KEY, selectedDevice());
      showReadiness();
      showEstimate();
    });
  }
  for (const radio of radios("transcript-language")) radio.addEventListener("change", updateTranslationControls);
  for (const radio of radios("transcript-translate")) radio.addEventListener("change", onTranslationChange);
  ui.run.addEventListener("click", onRunClick);
  ui.run.addEventListener("contextmenu", (event) => {
    event.preventDefault();
    openTranscriptPanel();
  });
  // The window's key handler: while the panel is open it holds the keys,
  // and Escape closes it (a running transcription goes on).
  addPageHook("open-key-dialogs", (open) => {
    if (panel.open) open.push("transcript");
  });
  addPageHook("key-dialog-escape", (name) => {
    if (name === "transcript" && panel.open) closePanel();
  });
  refreshRunTitle();
}
