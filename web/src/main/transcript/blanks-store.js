// The blanks store (videoplayer.transcriptBlanks.v1): per file key, the
// sentences in which the user blanked words for review. A stored sentence
// matches a transcript sentence when the starts differ by less than 0.05 s
// and the texts are equal. Every change answers a new store and leaves the
// old one as it was. Stores are objects without a prototype, so any file
// key (even "__proto__") is an ordinary member.
import { wordList } from "./words.js";

export const BLANKS_KEY = "videoplayer.transcriptBlanks.v1";

const MATCH_SECONDS = 0.05;

const emptyStore = () => Object.create(null);
const isWordIndex = (value) => Number.isInteger(value) && value >= 0;
const ascending = (values) => [...new Set(values)].sort((a, b) => a - b);

function copyStore(store) {
  return Object.assign(emptyStore(), store);
}

function validSentence(value) {
  if (value === null || typeof value !== "object") return null;
  const { start, end, text, words, addedAt } = value;
  if (typeof start !== "number" || !Number.isFinite(start)) return null;
  if (typeof end !== "number" || !Number.isFinite(end)) return null;
  if (typeof text !== "string" || !Array.isArray(words)) return null;
  const indexes = ascending(words.filter(isWordIndex));
  if (indexes.length === 0) return null;
  return { start, end, text, words: indexes, addedAt: typeof addedAt === "number" && Number.isFinite(addedAt) ? addedAt : 0 };
}

// The store from its stored JSON text; members and sentences that do not
// hold up are dropped, unreadable text is an empty store.
export function parseBlanksStore(text) {
  const store = emptyStore();
  let parsed;
  try {
    parsed = JSON.parse(text);
  } catch {
    return store;
  }
  if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed)) return store;
  for (const [key, member] of Object.entries(parsed)) {
    if (member === null || typeof member !== "object") continue;
    if (typeof member.path !== "string" || !Array.isArray(member.sentences)) continue;
    const sentences = member.sentences.map(validSentence).filter((sentence) => sentence !== null);
    if (sentences.length === 0) continue;
    sentences.sort((a, b) => a.start - b.start);
    store[key] = { path: member.path, name: typeof member.name === "string" ? member.name : member.path, sentences };
  }
  return store;
}

export function sentenceMatches(stored, start, text) {
  return Math.abs(stored.start - start) < MATCH_SECONDS && stored.text === text;
}

function sentencesOf(store, fileKey) {
  return Object.hasOwn(store, fileKey) ? store[fileKey].sentences : [];
}

// The store with the file's sentences replaced; a file left without
// sentences is removed.
function withSentences(store, fileKey, name, sentences) {
  const next = copyStore(store);
  if (sentences.length === 0) {
    delete next[fileKey];
    return next;
  }
  const kept = Object.hasOwn(store, fileKey) ? store[fileKey] : null;
  next[fileKey] = {
    path: fileKey,
    name: name ?? kept?.name ?? fileKey,
    sentences: [...sentences].sort((a, b) => a.start - b.start),
  };
  return next;
}

// The blanked word indexes of a transcript sentence, as a set.
export function blankedWords(store, fileKey, sentence) {
  if (!store || fileKey === null || fileKey === undefined) return new Set();
  const found = sentencesOf(store, fileKey).find((stored) => sentenceMatches(stored, sentence.start, sentence.text));
  return new Set(found?.words ?? []);
}

// Adds (add true) or removes the word indexes of a sentence.
export function toggleBlanks(store, fileKey, fileName, sentence, indexes, add, now = Date.now()) {
  const sentences = [...sentencesOf(store, fileKey)];
  const at = sentences.findIndex((stored) => sentenceMatches(stored, sentence.start, sentence.text));
  const found = at >= 0 ? sentences[at] : null;
  const words = new Set(found?.words ?? []);
  for (const index of indexes) {
    if (!isWordIndex(index)) continue;
    if (add) words.add(index);
    else words.delete(index);
  }
  const entry = {
    start: sentence.start,
    end: sentence.end,
    text: sentence.text,
    words: ascending(words),
    addedAt: found?.addedAt ?? now,
  };
  if (found) {
    if (entry.words.length > 0) sentences[at] = entry;
    else sentences.splice(at, 1);
  } else if (entry.words.length > 0) {
    sentences.push(entry);
  } else {
    return store;
  }
  return withSentences(store, fileKey, fileName, sentences);
}

// After a correction of a sentence's text: each blanked word moves to the
// nearest free position of the same word (lower case) in the new text;
// words the new text no longer has lose their blank.
export function remapBlanks(store, fileKey, oldSentence, newSentence) {
  const sentences = [...sentencesOf(store, fileKey)];
  const at = sentences.findIndex((stored) => sentenceMatches(stored, oldSentence.start, oldSentence.text));
  if (at < 0) return store;
  const oldWords = wordList(oldSentence.text).map((word) => word.toLowerCase());
  const newWords = wordList(newSentence.text).map((word) => word.toLowerCase());
  const taken = new Set();
  for (const index of sentences[at].words) {
    const word = oldWords[index];
    if (word === undefined) continue;
    let best = -1;
    newWords.forEach((candidate, position) => {
      if (candidate !== word || taken.has(position)) return;
      if (best < 0 || Math.abs(position - index) < Math.abs(best - index)) best = position;
    });
    if (best >= 0) taken.add(best);
  }
  if (taken.size === 0) sentences.splice(at, 1);
  else sentences[at] = { ...sentences[at], text: newSentence.text, words: ascending(taken) };
  return withSentences(store, fileKey, null, sentences);
}

// Removes every stored sentence of the file that matches (start, text).
export function removeBlankedSentence(store, fileKey, start, text) {
  const sentences = sentencesOf(store, fileKey);
  const kept = sentences.filter((stored) => !sentenceMatches(stored, start, text));
  if (kept.length === sentences.length) return store;
  return withSentences(store, fileKey, null, kept);
}

export function blankedSentenceCount(store) {
  return Object.values(store ?? {}).reduce((count, member) => count + member.sentences.length, 0);
}
