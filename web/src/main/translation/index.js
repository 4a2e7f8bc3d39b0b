// Translation in the main page: the transcript list's Japanese button with
// its engine hints, and the translation card of a selection or of a line.
// Joins the transcript list and the transcription panel through their seams.
import { addPageHook } from "../page-hooks.js";
import { japaneseLines, transcriptSentences } from "../transcript/index.js";
import { init_selection_translation, open_translation_card } from "./selection-card.js";
import {
  init_transcript_translation,
  mark_failed_line,
  on_line_retranslated,
  on_transcript_changed,
  translate_closed_file,
  translate_transcript,
  translating_now,
  update_engine_notices,
  update_translation_controls,
  warm_up_translation_engine,
} from "./transcript-translation.js";

// A right-click on a line: its Japanese line at once when it has one, else
// a translation of its English.
function onLineContext(row, { x, y }) {
  const sentence = transcriptSentences()[row];
  if (!sentence) return false;
  const known = japaneseLines()?.[row];
  open_translation_card(sentence.text, x, y, typeof known === "string" && known.trim() !== "" ? known : undefined);
  return true;
}

export function initTranslation() {
  init_transcript_translation();
  init_selection_translation();
  addPageHook("translate-transcript", () => {
    if (translating_now() || transcriptSentences().length === 0) return false;
    translate_transcript();
    return true;
  });
  addPageHook("warm-up-translation", warm_up_translation_engine);
  addPageHook("translate-closed-file", translate_closed_file);
  addPageHook("translation-controls", () => {
    update_engine_notices();
    update_translation_controls();
  });
  addPageHook("transcript-changed", on_transcript_changed);
  addPageHook("transcript-line-rendered", mark_failed_line);
  addPageHook("japanese-line-retranslated", on_line_retranslated);
  addPageHook("transcript-line-context", onLineContext);
}
