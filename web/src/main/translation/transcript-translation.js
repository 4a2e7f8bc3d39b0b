// The Japanese button of the transcript list: the whole transcript is
// translated with translate_texts, the Japanese lines go under the English
// and into X.ja.srt. Lines the back end gave up on are marked as failed, not
// left blank, and nothing is written or announced when no line was
// translated.
import {
  check_engine_installed,
  engine_is_ready,
  ensure_engine_ready,
  load_live_translate_settings,
  on_engine_ready,
  translate_options_from_settings,
} from "../../engine-setup/index.js";
import { translateText } from "../../i18n/index.js";
import { inDesktopShell, invoke, listen } from "../../shell/core.js";
import { jaCompanionPath } from "../browser/companion-paths.js";
import { writeCompanion } from "../browser/companion-files.js";
import { requireElement } from "../dom.js";
import { errorText } from "../error-text.js";
import { hideJobChip, showJobChip } from "../job-chip.js";
import { openState } from "../open-state.js";
import { baseName } from "../media-kinds.js";
import { BRIEF_STATUS_MS, setStatus } from "../status-line.js";
import {
  buildSrtText,
  captionJaOn,
  japaneseLines,
  setCaptionJa,
  setJapaneseLines,
  setTranscriptProgress,
  transcriptSentences,
  transcriptionRunning,
} from "../transcript/index.js";
import { transcriptionPanelOpen } from "../transcript/panel.js";
import { cleanSegments } from "../transcript/segments.js";
import {
  japanese_button_label,
  japanese_cues,
  progress_percent,
  ready_message,
  translation_outcome,
} from "./translation-rules.js";

const t = translateText;
const PROGRESS_EVENT = "translate-texts://progress";
const FAILURE_MS = 6000;
const NOTICE_MS = 4000;

let button = null;
let listNotice = null;
let panelNotice = null;
let translating = false;
// Rows of the listed sentences whose translation failed; cleared when the
// sentences or their Japanese lines change by another way, and updated
// row by row when a corrected sentence is translated again.
let failedRows = new Set();
let applyingLines = false;

export function translating_now() {
  return translating;
}

export function failed_row(row) {
  return failedRows.has(row);
}

function hasJapanese() {
  return Array.isArray(japaneseLines());
}

export function update_translation_controls() {
  if (!button) return;
  button.textContent = japanese_button_label({ translating, hasJapanese: hasJapanese(), captionJa: captionJaOn() }, t);
  button.disabled = !inDesktopShell() || (transcriptSentences().length === 0 && !translating);
  button.setAttribute("aria-pressed", String(hasJapanese() && captionJaOn()));
}

export function update_engine_notices() {
  const show = inDesktopShell() && !engine_is_ready();
  if (listNotice) listNotice.hidden = !show;
  if (panelNotice) panelNotice.hidden = !show;
  if (button) {
    button.title = show
      ? t("字幕を日本語に訳して、英語の下に表示します（右クリックで1行だけ訳せます）。初めて使うときは、翻訳エンジンの準備（約1.3GB）が必要です。")
      : t("字幕を日本語に訳して、英語の下に表示します（右クリックで1行だけ訳せます）");
  }
}

export function report_translation_progress(text, percent, duration) {
  setStatus(text, duration);
  if (transcriptionPanelOpen() && !transcriptionRunning()) setTranscriptProgress(percent, text);
}

export function warm_up_translation_engine() {
  if (!inDesktopShell() || !engine_is_ready()) return;
  invoke("translate_engine_warmup", { root: load_live_translate_settings().root ?? null }).catch(() => {});
}


function applyLines(lines, failed) {
  failedRows = new Set(failed);
  applyingLines = true;
  try {
    setJapaneseLines(lines);
    setCaptionJa(true);
  } finally {
    applyingLines = false;
  }
}

function failureShown(error) {
  const text = errorText(error, t("日本語に訳せませんでした"));
  setStatus(text, FAILURE_MS);
  if (transcriptionPanelOpen() && !transcriptionRunning()) setTranscriptProgress(0, text);
}

export async function translate_transcript() {
  const path = openState.currentPath;
  const list = transcriptSentences();
  const settings = load_live_translate_settings();
  const root = settings.root ?? null;
  const ready = await ensure_engine_ready(root, (text) => setStatus(text, FAILURE_MS));
  if (!ready || openState.currentPath !== path || transcriptSentences() !== list) return;

  translating = true;
  update_translation_controls();
  const starting = t("翻訳エンジンを起動しています…");
  report_translation_progress(starting, 0);
  showJobChip(starting);
  let stop = null;
  try {
    stop = await listen(PROGRESS_EVENT, ({ payload }) => {
      const done = Number(payload?.done) || 0;
      const total = Number(payload?.total) || 0;
      const percent = progress_percent(done, total);
      report_translation_progress(t("日本語に訳しています… {0}/{1}", done, total), percent);
      showJobChip(t("日本語に訳しています {0}/{1}", done, total), total > 0 ? percent : undefined);
    });
  } catch {
    // The translation runs without progress.
  }
  try {
    const options = translate_options_from_settings(settings);
    const answer = await invoke("translate_texts", { texts: list.map((s) => s.text), options, root });
    if (openState.currentPath !== path || transcriptSentences() !== list) return;
    const outcome = translation_outcome(list, answer);
    if (outcome.kind === "failed") {
      failureShown(null);
      return;
    }
    applyLines(outcome.lines, outcome.failed);
    report_translation_progress(ready_message(outcome.failed.length, t), 100, true);
    if (path) writeCompanion(jaCompanionPath(path), buildSrtText(japanese_cues(list, outcome.lines)));
  } catch (error) {
    failureShown(error);
  } finally {
    stop?.();
    translating = false;
    update_translation_controls();
    hideJobChip();
  }
}

export function on_japanese_button() {
  if (translating) {
    invoke("translate_texts_cancel", {}).catch(() => {});
    return;
  }
  if (transcriptSentences().length === 0) {
    setStatus(t("先に文字起こしをしてください"), NOTICE_MS);
    return;
  }
  if (hasJapanese()) {
    setCaptionJa(!captionJaOn());
    return;
  }
  translate_transcript();
}

// A transcription with translation ended for a file no longer open: the
// engine is made ready first (which may open its setup dialog), then the
// cleaned sentences are translated and go only to X.ja.srt.
export async function translate_closed_file(path, segments) {
  const cleaned = cleanSegments(segments);
  if (!inDesktopShell() || !path || cleaned.length === 0) return;
  const settings = load_live_translate_settings();
  const root = settings.root ?? null;
  const ready = await ensure_engine_ready(root, (text) => setStatus(text, FAILURE_MS));
  if (!ready) return;
  try {
    const answer = await invoke("translate_texts", {
      texts: cleaned.map((s) => s.text),
      options: translate_options_from_settings(settings),
      root,
    });
    const cues = japanese_cues(cleaned, translation_outcome(cleaned, answer).lines);
    if (cues.length === 0) {
      setStatus(t("日本語に訳せませんでした"), FAILURE_MS);
      return;
    }
    if (await writeCompanion(jaCompanionPath(path), buildSrtText(cues))) {
      setStatus(t("日本語訳を保存しました: {0}", baseName(path)), BRIEF_STATUS_MS);
    }
  } catch (error) {
    setStatus(errorText(error, t("日本語に訳せませんでした")), FAILURE_MS);
  }
}

// The failed mark under a line whose translation failed.
export function mark_failed_line(row, lineButton) {
  if (!failedRows.has(row) || !captionJaOn() || lineButton.classList.contains("is-hidden-en")) return;
  const body = lineButton.querySelector(".audio-transcript-body") ?? lineButton;
  const mark = document.createElement("span");
  mark.className = "audio-transcript-ja is-failed";
  mark.textContent = t("訳せませんでした");
  body.append(mark);
}

// A row translated again: marked failed exactly when its new line is blank.
export function on_line_retranslated(row, line) {
  if (String(line ?? "").trim() === "") failedRows.add(row);
  else failedRows.delete(row);
}

export function on_transcript_changed(what) {
  if (!applyingLines && (what === "sentences" || what === "japanese")) failedRows = new Set();
  update_translation_controls();
}

export function init_transcript_translation() {
  button = requireElement("#audio-transcript-ja");
  listNotice = requireElement("#engine-setup-notice");
  panelNotice = document.getElementById("transcript-engine-notice");
  button.addEventListener("click", on_japanese_button);
  on_engine_ready(update_engine_notices);
  update_engine_notices();
  update_translation_controls();
  check_engine_installed(load_live_translate_settings().root ?? null).then(update_engine_notices);
}
