// The caption over the video: the sentence playing now and, when the
// Japanese-caption flag is on, its Japanese line. Texts are only written
// when they change, as this runs at every time update.
import { requireElement } from "../dom.js";
import { openState } from "../open-state.js";
import { askPageHooks } from "../page-hooks.js";
import { updateActiveLine } from "./list-view.js";
import { captionJaOn, japaneseLines, sentenceAtTime, transcriptSentences } from "./state.js";

let overlay = null;
let english = null;
let japanese = null;
let video = null;

export function initCaptionOverlay() {
  overlay = requireElement("#caption-overlay");
  english = requireElement("#caption-text");
  japanese = requireElement("#caption-ja");
  video = requireElement("#video");
}

function show(text, ja, visible) {
  if (english.textContent !== text) english.textContent = text;
  if (japanese.textContent !== ja) japanese.textContent = ja;
  if (overlay.hidden === visible) overlay.hidden = !visible;
}

export function updateCaptionOverlay() {
  const sentences = transcriptSentences();
  const row = sentenceAtTime(video.currentTime);
  if (row < 0) {
    show("", "", false);
  } else {
    const lines = japaneseLines();
    const ja = captionJaOn() && lines ? (lines[row] ?? "") : "";
    show(sentences[row].text, ja, !openState.audio && !askPageHooks("transcript-dictation-mode"));
  }
  updateActiveLine(row);
}
