import assert from "node:assert/strict";
import { test } from "node:test";
import { dictationMarkClass } from "../../../web/src/main/sentences/dictation-rules.js";
import { editedText, editorRows } from "../../../web/src/main/sentences/editor-rules.js";
import { paceText } from "../../../web/src/main/sentences/score-view.js";
import { minimumWidth, naturalWidth, neededWidth } from "../../../web/src/main/sentences/study-width-rules.js";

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

test("the study layout is at least 821 px wide and as wide as its top row needs, within the screen", () => {
  const button = (width) => ({ width, marginX: 0, flex: false });
  const tools = { flex: true, marginX: 8, gap: 4, paddingX: 0, borderX: 0, children: [button(100), button(60), button(40)] };
  const row = { gap: 8, paddingX: 10, borderX: 2, children: [tools, button(90)] };
  assert.equal(naturalWidth(row), 8 + (200 + 2 * 4) + 90 + 8 + 10 + 2);
  assert.equal(neededWidth(326, 700, 1000, 760), 630);
  assert.equal(neededWidth(326.2, 700, 1000, 760), 631);
  assert.equal(neededWidth(999, 0, 1000, 760), 760, "a row without width needs the normal minimum");
  const cases = [
    [{ study: true, needed: 630, screenWidth: 1600, normalMinWidth: 760 }, 821],
    [{ study: true, needed: 1100, screenWidth: 1600, normalMinWidth: 760 }, 1100],
    [{ study: true, needed: 1100, screenWidth: 1024, normalMinWidth: 760 }, 1024],
    [{ study: false, needed: 1100, screenWidth: 1600, normalMinWidth: 760 }, 760],
  ];
  for (const [facts, width] of cases) assert.equal(minimumWidth(facts), width, JSON.stringify(facts));
});
