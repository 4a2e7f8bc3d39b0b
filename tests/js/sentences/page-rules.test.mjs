import assert from "node:assert/strict";
import { test } from "node:test";
import { dictationMarkClass } from "../../../web/src/main/sentences/dictation-rules.js";
import { editedText, editorRows } from "../../../web/src/main/sentences/editor-rules.js";
import { paceText } from "../../../web/src/main/sentences/score-view.js";

test("a corrected text has its white space folded; the editor is 2 to 6 rows high", () => {
  assert.equal(editedText("  I   really\nread\tit  "), "I really read it");
  assert.equal(editedText(" \n "), "");
  const cases = [["", 2], ["x".repeat(96), 2], ["x".repeat(97), 3], ["x".repeat(500), 6]];
  for (const [text, rows] of cases) assert.equal(editorRows(text), rows, `${text.length} characters`);
});

test("a word span is ok only when every word it holds was matched", () => {
  const flags = [true, false, true];
  assert.equal(dictationMarkClass(flags, [0]), "is-dict-ok");
  assert.equal(dictationMarkClass(flags, [1]), "is-dict-miss");
  assert.equal(dictationMarkClass(flags, [0, 2]), "is-dict-ok");
  assert.equal(dictationMarkClass(flags, [2, 3]), "is-dict-miss", "a word beyond the flags is missed");
});

test("the pace is slower above 1.3 times the model, faster under 0.75 times", () => {
  const cases = [[3.9, 3, "（ちょうどよい速さ）"], [3.91, 3, "（お手本より遅め）"], [2.25, 3, "（ちょうどよい速さ）"], [2.2, 3, "（お手本より速め）"]];
  for (const [spoken, model, text] of cases) assert.equal(paceText(spoken, model), text, `${spoken} / ${model}`);
});
