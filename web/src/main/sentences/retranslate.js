// Translating a corrected sentence again when Japanese lines are loaded:
// one text through the translation command, written to X.ja.srt.
import { translateText } from "../../i18n/index.js";
import { inDesktopShell, invoke } from "../../shell/core.js";
import {
  engine_is_ready,
  load_live_translate_settings,
  translate_options_from_settings,
} from "../../engine-setup/index.js";
import { errorText } from "../error-text.js";
import { runPageHooks } from "../page-hooks.js";
import { setStatus } from "../status-line.js";
import { japaneseLines, renderTranscriptLine, updateCaptionOverlay } from "../transcript/index.js";
import { currentSentences, transcriptGeneration, writeJapaneseCompanion } from "./transcript-link.js";

const FAILURE_MS = 6000;

export async function retranslateSentence(row, text) {
  if (!japaneseLines() || !inDesktopShell() || !engine_is_ready()) return;
  setStatus(translateText("直した文を訳し直しています…"), true);
  const generation = transcriptGeneration();
  const linesBefore = japaneseLines();
  const settings = load_live_translate_settings();
  let answer;
  try {
    answer = await invoke("translate_texts", {
      texts: [text],
      options: translate_options_from_settings(settings),
      root: settings.root,
    });
  } catch (error) {
    setStatus(errorText(error, translateText("日本語に訳せませんでした")), FAILURE_MS);
    return;
  }
  const lines = japaneseLines();
  if (transcriptGeneration() !== generation || !lines || lines !== linesBefore || currentSentences()[row]?.text !== text) return;
  // Only this row changes: the failed marks of the other rows stay, its own
  // follows the new answer.
  lines[row] = Array.isArray(answer) && typeof answer[0] === "string" ? answer[0] : "";
  runPageHooks("japanese-line-retranslated", row, lines[row]);
  renderTranscriptLine(row);
  updateCaptionOverlay();
  writeJapaneseCompanion();
  setStatus(translateText("直した文の日本語訳も更新しました"), true);
}
