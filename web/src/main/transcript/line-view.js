// One line of the transcript list: the start time, the English with its
// words and blanks, and the Japanese line under it. Every text goes in as a
// text node.
import { translateText } from "../../i18n/index.js";
import { formatTime } from "../player/time-format.js";
import { clozePieces } from "./cloze.js";
import { tokenizeWords } from "./words.js";

function span(className, text) {
  const element = document.createElement("span");
  element.className = className;
  if (text !== undefined) element.textContent = text;
  return element;
}

function maskedWords(target, text) {
  for (const piece of tokenizeWords(text)) {
    if (piece.kind === "separator") {
      target.append(piece.text);
      continue;
    }
    const mask = span("cloze-mask", piece.text);
    mask.setAttribute("aria-hidden", "true");
    target.append(mask);
  }
}

// Appends the cloze form of `text` to `target`. titles: {word, blank,
// revealedBlank} or null for none; revealed(firstIndex) -> bool.
export function appendCloze(target, text, blanked, revealed, titles) {
  for (const piece of clozePieces(text, blanked)) {
    if (piece.kind === "text") {
      target.append(piece.text);
      continue;
    }
    if (piece.kind === "word") {
      const word = span("cloze-word", piece.text);
      word.dataset.word = String(piece.index);
      if (titles) word.title = titles.word;
      target.append(word);
      continue;
    }
    const shown = revealed(piece.indexes[0]);
    const blank = span(shown ? "cloze-blank is-revealed" : "cloze-blank", piece.text);
    blank.dataset.word = String(piece.indexes[0]);
    if (piece.indexes.length > 1) blank.dataset.words = piece.indexes.join(",");
    if (titles) blank.title = shown ? titles.revealedBlank : titles.blank;
    target.append(blank);
  }
}

// line: {sentence, japanese, hidden, dictation, words, blanked, revealed}.
// Without `words` the English is one text node: a list of thousands of
// lines lays out far faster without a box per word, and a line gets its
// word spans when the pointer comes over it or something marks its words.
export function fillLine(button, line) {
  button.replaceChildren();
  const time = span("audio-transcript-time", formatTime(line.sentence.start));
  time.title = translateText(line.dictation ? "クリックでこの文だけ再生" : "クリックでこの文から再生");
  button.classList.toggle("is-hidden-en", line.hidden);
  if (line.hidden) button.title = translateText("クリックで英文を表示");
  else button.removeAttribute("title");

  const body = span("audio-transcript-body");
  const english = span("audio-transcript-en");
  english.lang = "en";
  button.classList.toggle("is-plain", !line.hidden && !line.words);
  if (line.hidden) {
    maskedWords(english, line.sentence.text);
  } else if (!line.words) {
    english.textContent = line.sentence.text;
  } else {
    appendCloze(english, line.sentence.text, line.blanked, line.revealed, {
      word: translateText("クリックで空欄にする"),
      blank: translateText("クリックで答えを表示"),
      revealedBlank: translateText("クリックで空欄をやめる"),
    });
  }
  body.append(english);
  const showJa = !line.hidden && typeof line.japanese === "string" && line.japanese !== "";
  if (showJa) {
    const ja = span("audio-transcript-ja", line.japanese);
    ja.lang = "ja";
    body.append(ja);
  }
  button.classList.toggle("has-ja", showJa);
  button.append(time, body);
}
