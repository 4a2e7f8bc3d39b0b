// The transcript of the open file as this page holds it: the sentences, the
// Japanese line of each (or none), the Japanese-caption flag, and the blanks
// the user uncovered in the list. Other page parts read it through the
// getters and hear of changes through the "transcript-changed" seam.
import { readStoredText, writeStoredText } from "../player/stored.js";
import { cleanSegments, sentenceFinder } from "./segments.js";

export const CAPTION_JA_KEY = "videoplayer.captionJa.v1";

const state = {
  sentences: [],
  // time -> index of the sentence playing then, or -1.
  find: () => -1,
  japanese: null,
  captionJa: true,
  // "row:word" keys of blanks uncovered in the list.
  revealed: new Set(),
};

export function loadCaptionFlag() {
  state.captionJa = readStoredText(CAPTION_JA_KEY) !== "off";
}

export function transcriptSentences() {
  return state.sentences;
}

// The first sentence with start <= time < end, or -1.
export function sentenceAtTime(time) {
  return state.find(time);
}

export function japaneseLines() {
  return state.japanese;
}

export function captionJaOn() {
  return state.captionJa;
}

// Replaces the sentences (cleaned and sorted); the Japanese lines and the
// uncovered blanks go with the old ones.
export function replaceSentences(segments) {
  state.sentences = cleanSegments(segments);
  state.find = sentenceFinder(state.sentences);
  state.japanese = null;
  state.revealed = new Set();
}

export function emptySentences() {
  state.sentences = [];
  state.find = () => -1;
  state.japanese = null;
  state.revealed = new Set();
}

// Japanese lines paired with the sentences by position; null for none.
export function replaceJapaneseLines(lines) {
  state.japanese = Array.isArray(lines) ? state.sentences.map((_, i) => String(lines[i] ?? "")) : null;
}

export function setCaptionJa(on) {
  state.captionJa = on === true;
  writeStoredText(CAPTION_JA_KEY, state.captionJa ? "on" : "off");
}

const revealKey = (row, word) => `${row}:${word}`;

export function isRevealed(row, word) {
  return state.revealed.has(revealKey(row, word));
}

export function reveal(row, word) {
  state.revealed.add(revealKey(row, word));
}

export function forgetRevealed(row, words) {
  for (const word of words) state.revealed.delete(revealKey(row, word));
}
