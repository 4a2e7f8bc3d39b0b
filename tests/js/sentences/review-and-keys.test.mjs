import assert from "node:assert/strict";
import { test } from "node:test";
import { reviewFiles, reviewJumpState, reviewRevealKey } from "../../../web/src/main/sentences/review-rules.js";
import { parseSentenceKeys, serializeSentenceKeys, withSentenceKey } from "../../../web/src/main/sentences/sentence-key-rules.js";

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
