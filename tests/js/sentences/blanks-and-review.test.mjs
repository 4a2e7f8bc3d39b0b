import assert from "node:assert/strict";
import { test } from "node:test";
import { remapBlanks } from "../../../web/src/main/transcript/blanks-store.js";
import { reviewFiles, reviewJumpState, reviewRevealKey } from "../../../web/src/main/sentences/review-rules.js";
import { parseSentenceKeys, serializeSentenceKeys, withSentenceKey } from "../../../web/src/main/sentences/sentence-key-rules.js";

const storeWith = (sentences) => ({ "/m/a.mp3": { path: "/m/a.mp3", name: "a.mp3", sentences } });

test("blanked words move to their nearest occurrence in the corrected text", () => {
  const cases = [
    // old text, new text, blanked, remapped (null: the sentence left the store)
    ["I red the book", "I read the book", [1, 3], [3]],
    ["the cat and the dog", "the dog and the cat the", [3], [3]],
    ["a Cat", "the black cat", [1], [2]],
    ["go go", "go x go", [0, 1], [0, 2]],
    ["x go y", "go z go", [1], [0]],
    ["only", "nothing here", [0], null],
  ];
  for (const [oldText, newText, blanked, remapped] of cases) {
    const store = storeWith([{ start: 1, end: 2, text: oldText, words: blanked, addedAt: 5 }]);
    const next = remapBlanks(store, "/m/a.mp3", { start: 1, text: oldText }, { start: 1, text: newText });
    assert.deepEqual(next["/m/a.mp3"]?.sentences[0].words ?? null, remapped, oldText);
  }
});

test("remapping the blanks store keeps start, end and addedAt, and drops emptied sentences and files", () => {
  const store = storeWith([
    { start: 1, end: 2, text: "I red the book", words: [1, 3], addedAt: 5 },
    { start: 3, end: 4, text: "Hello there", words: [1], addedAt: 6 },
  ]);
  const frozen = JSON.stringify(store);
  const next = remapBlanks(store, "/m/a.mp3", { start: 1.02, text: "I red the book" }, { start: 1, text: "I read the book" });
  assert.deepEqual(next["/m/a.mp3"].sentences[0], { start: 1, end: 2, text: "I read the book", words: [3], addedAt: 5 });
  assert.equal(JSON.stringify(store), frozen, "the old store is unchanged");

  const dropped = remapBlanks(store, "/m/a.mp3", { start: 3, text: "Hello there" }, { start: 3, text: "Hello you" });
  assert.deepEqual(dropped["/m/a.mp3"].sentences.map((s) => s.text), ["I red the book"]);

  const single = storeWith([{ start: 3, end: 4, text: "Hello there", words: [1], addedAt: 6 }]);
  assert.deepEqual(remapBlanks(single, "/m/a.mp3", { start: 3, text: "Hello there" }, { start: 3, text: "Hi" }), {});

  assert.equal(remapBlanks(store, "/m/a.mp3", { start: 1, text: "other" }, { start: 1, text: "x" }), store);
  assert.equal(remapBlanks(store, "/m/b.mp3", { start: 1, text: "I red the book" }, { start: 1, text: "x" }), store);
});

test("review files come newest first; reveal keys carry the start with two decimals", () => {
  const store = {
    old: { path: "old", name: "old.mp3", sentences: [{ start: 1, end: 2, text: "a", words: [0], addedAt: 10 }] },
    new: {
      path: "new",
      name: "new.mp3",
      sentences: [
        { start: 1, end: 2, text: "b", words: [0], addedAt: 5 },
        { start: 3, end: 4, text: "c", words: [0], addedAt: 20 },
      ],
    },
  };
  assert.deepEqual(reviewFiles(store).map((file) => file.key), ["new", "old"]);
  assert.equal(reviewRevealKey("C:/a.mp3", 3.456, 2), "C:/a.mp3|3.46|2");
});

test("a review jump is served within 60 s of being set, only for its file", () => {
  const pending = { path: "/m/b.mp3", start: 1, text: "x", time: 1000 };
  assert.equal(reviewJumpState(null, "/m/b.mp3", 2000), "none");
  assert.equal(reviewJumpState(pending, "/m/a.mp3", 2000), "none");
  assert.equal(reviewJumpState(pending, "/m/b.mp3", 61000), "serve");
  assert.equal(reviewJumpState(pending, "/m/b.mp3", 61001), "stale");
});

test("sentence keys: defaults, stored strings, one action per key", () => {
  assert.deepEqual(parseSentenceKeys(null), { prev: "ArrowUp", next: "ArrowDown", repeat: "r", slow: "e" });
  assert.deepEqual(parseSentenceKeys("{"), { prev: "ArrowUp", next: "ArrowDown", repeat: "r", slow: "e" });
  assert.deepEqual(parseSentenceKeys('{"prev":"","next":"n","repeat":3}'), { prev: null, next: "n", repeat: "r", slow: "e" });
  const keys = withSentenceKey(parseSentenceKeys(null), "slow", "r");
  assert.deepEqual(keys, { prev: "ArrowUp", next: "ArrowDown", repeat: null, slow: "r" });
  assert.equal(serializeSentenceKeys(keys), '{"prev":"ArrowUp","next":"ArrowDown","repeat":"","slow":"r"}');
  assert.deepEqual(withSentenceKey(keys, "prev", null).prev, null);
});
