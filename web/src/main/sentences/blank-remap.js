// Carrying the blanked words of a sentence over to its corrected wording.
import { wordList } from "./words.js";

const SAME_START = 0.05;

// The new word indexes of the blanked old ones: each blanked word takes the
// nearest free position of the same word (lower case) in the new text, the
// lower one on a tie; a word that no longer occurs is dropped.
export function remapWordIndexes(oldWords, newWords, blanked) {
  const oldLower = oldWords.map((word) => word.toLowerCase());
  const newLower = newWords.map((word) => word.toLowerCase());
  const taken = new Set();
  for (const index of [...blanked].sort((a, b) => a - b)) {
    const word = oldLower[index];
    let best = -1;
    newLower.forEach((candidate, position) => {
      if (candidate !== word || taken.has(position)) return;
      if (best === -1 || Math.abs(position - index) < Math.abs(best - index)) best = position;
    });
    if (best !== -1) taken.add(best);
  }
  return [...taken].sort((a, b) => a - b);
}

const matches = (stored, sentence) =>
  Math.abs(stored.start - sentence.start) < SAME_START && stored.text === sentence.text;

// The blanks store after the sentence's text changed from oldSentence.text
// to newSentence.text; the given store is left as it was.
export function remapBlanks(store, fileKey, oldSentence, newSentence) {
  const file = store[fileKey];
  const found = file?.sentences.findIndex((stored) => matches(stored, oldSentence)) ?? -1;
  if (found === -1) return store;
  const stored = file.sentences[found];
  const words = remapWordIndexes(wordList(stored.text), wordList(newSentence.text), stored.words);
  const sentences = file.sentences.slice();
  if (words.length === 0) sentences.splice(found, 1);
  else sentences[found] = { start: stored.start, end: stored.end, text: newSentence.text, words, addedAt: stored.addedAt };
  const next = { ...store };
  if (sentences.length === 0) delete next[fileKey];
  else next[fileKey] = { ...file, sentences };
  return next;
}
