// The blanks store: loading, toggling, remapping after an edit, removal and
// the count of the review badge.
import assert from "node:assert/strict";
import { test } from "node:test";
import {
  blankedSentenceCount, blankedWords, parseBlanksStore, remapBlanks, removeBlankedSentence, toggleBlanks,
} from "../../../web/src/main/transcript/blanks-store.js";

const KEY = "C:/media/Talk.mp4";
const plain = (store) => JSON.parse(JSON.stringify(store));
const hello = { start: 1, end: 3, text: "Hello there, my friend." };
const bye = { start: 5, end: 6, text: "Bye now." };

test("loading drops what does not hold up and keeps the rest sorted", () => {
  const stored = {
    [KEY]: {
      path: KEY,
      sentences: [
        { start: 5, end: 6, text: "Bye now.", words: [1, 0, 1, -1, 2.5, "3"], addedAt: 7 },
        { start: 1, end: 3, text: "Hello", words: [0] },
        { start: "1", end: 3, text: "bad start", words: [0] },
        { start: 1, end: 3, text: "no words", words: [] },
        { start: 1, end: 3, text: 42, words: [0] },
      ],
    },
    "no path": { sentences: [{ start: 1, end: 2, text: "x", words: [0] }] },
    "no sentences": { path: "p" },
    "all invalid": { path: "q", sentences: [{ start: 1 }] },
  };
  // A file key that is also the name of an object's prototype slot.
  const odd = '"__proto__": {"path": "__proto__", "name": "odd", "sentences": [{"start": 0, "end": 1, "text": "a", "words": [0]}]}';
  const store = parseBlanksStore(`{${odd}, ${JSON.stringify(stored).slice(1)}`);
  assert.deepEqual(Object.keys(store).sort(), [KEY, "__proto__"].sort());
  assert.deepEqual(plain(store)[KEY], {
    path: KEY,
    name: KEY,
    sentences: [
      { start: 1, end: 3, text: "Hello", words: [0], addedAt: 0 },
      { start: 5, end: 6, text: "Bye now.", words: [0, 1], addedAt: 7 },
    ],
  });
  for (const text of ["", "nonsense", "[]", "null", "5"]) assert.deepEqual(Object.keys(parseBlanksStore(text)), []);
});

test("toggling adds and removes words, keeps addedAt and never changes the old store", () => {
  const empty = parseBlanksStore("{}");
  const one = toggleBlanks(empty, KEY, "Talk.mp4", hello, [2, 1], true, 1000);
  assert.deepEqual(Object.keys(empty), []);
  assert.deepEqual(plain(one), {
    [KEY]: { path: KEY, name: "Talk.mp4", sentences: [{ ...hello, words: [1, 2], addedAt: 1000 }] },
  });
  // A sentence that moved by less than 0.05 s is the same sentence.
  const moved = { ...hello, start: 1.04 };
  assert.deepEqual([...blankedWords(one, KEY, moved)], [1, 2]);
  assert.deepEqual([...blankedWords(one, KEY, { ...hello, start: 1.05 })], []);
  assert.deepEqual([...blankedWords(one, KEY, { ...hello, text: "Hello there, my friend!" })], []);
  assert.deepEqual([...blankedWords(one, null, hello)], []);

  const two = toggleBlanks(one, KEY, "Talk.mp4", bye, [0], true, 2000);
  const three = toggleBlanks(two, KEY, "Talk.mp4", moved, [4], true, 3000);
  assert.deepEqual(plain(three)[KEY].sentences.map((s) => [s.start, s.words, s.addedAt]), [[1.04, [1, 2, 4], 1000], [5, [0], 2000]]);
  assert.equal(blankedSentenceCount(three), 2);

  const fewer = toggleBlanks(three, KEY, "Talk.mp4", hello, [1, 2, 4], false, 4000);
  assert.deepEqual(plain(fewer)[KEY].sentences.map((s) => s.text), ["Bye now."]);
  const none = toggleBlanks(fewer, KEY, "Talk.mp4", bye, [0], false);
  assert.deepEqual(Object.keys(none), []);
  assert.equal(blankedSentenceCount(none), 0);
  // Removing what is not there adds nothing.
  assert.deepEqual(Object.keys(toggleBlanks(none, KEY, "Talk.mp4", bye, [0], false)), []);
});

test("remapping after a correction follows each word to its nearest free place", () => {
  const sentence = { start: 0, end: 2, text: "the cat and the dog and the bird" };
  const cases = [
    // [blanked old indexes, new text, expected new indexes or null when dropped]
    [[1], "the big cat and the dog", [2]],
    [[0, 3], "The cat, the dog, the bird", [0, 2]],
    [[6], "the the the the the the the", [6]],
    [[6], "the cat", [0]],
    [[1, 4], "a dog", [1]],
    [[1], "no such word", null],
    [[4, 5], "dog AND", [0, 1]],
    [[2, 5], "and", [0]],
  ];
  for (const [words, text, expected] of cases) {
    const store = toggleBlanks(parseBlanksStore("{}"), KEY, "Talk.mp4", sentence, words, true, 50);
    const next = remapBlanks(store, KEY, sentence, { ...sentence, text });
    if (expected === null) {
      assert.deepEqual(Object.keys(next), [], text);
    } else {
      assert.deepEqual(plain(next)[KEY].sentences, [{ start: 0, end: 2, text, words: expected, addedAt: 50 }], text);
    }
  }
  const store = toggleBlanks(parseBlanksStore("{}"), KEY, "Talk.mp4", sentence, [1], true);
  assert.equal(remapBlanks(store, KEY, { ...sentence, text: "other" }, sentence), store);
});

test("removing a sentence drops every match and then the empty file", () => {
  let store = parseBlanksStore("{}");
  store = toggleBlanks(store, KEY, "Talk.mp4", hello, [0], true);
  store = toggleBlanks(store, KEY, "Talk.mp4", bye, [0], true);
  store = toggleBlanks(store, "other.mp3", "other.mp3", bye, [1], true);
  assert.equal(blankedSentenceCount(store), 3);
  const fewer = removeBlankedSentence(store, KEY, 1.01, hello.text);
  assert.deepEqual(plain(fewer)[KEY].sentences.map((s) => s.text), ["Bye now."]);
  assert.equal(removeBlankedSentence(fewer, KEY, 3, hello.text), fewer);
  const gone = removeBlankedSentence(fewer, KEY, 5, "Bye now.");
  assert.deepEqual(Object.keys(gone), ["other.mp3"]);
  assert.equal(blankedSentenceCount(gone), 1);
});
