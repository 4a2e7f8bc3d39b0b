import assert from "node:assert/strict";
import { test } from "node:test";
import { SubtitleLines } from "../../web/src/live-subtitle/lines.js";
import { parseSubtitleSettings } from "../../web/src/live-subtitle/settings.js";

const seg = (id, fields = {}) => ({ id, origin: null, source: null, translation: null, isFinal: false, ...fields });
const view = (drawn) => ({
  current: drawn.current ? `${drawn.current.ja}|${drawn.current.en}|${drawn.current.done ? "done" : "pending"}${drawn.current.failed ? "|failed" : ""}` : undefined,
  previous: drawn.previous,
});

test("current and previous lines follow the ids and the finished translations", () => {
  // Each step: segment, then what is drawn ({current, previous}; undefined = unchanged).
  const cases = [
    ["a final translation keeps its line current until a greater id arrives", [
      [seg(1, { source: "One." }), { current: "|One.|pending" }],
      [seg(1, { translation: "一。", isFinal: true }), { current: "一。|One.|done" }],
      [seg(2, { source: "Two" }), { current: "|Two|pending", previous: "一。" }],
    ]],
    ["a newer interim replaces an unfinished line; its late final goes to the previous line", [
      [seg(1, { source: "One", translation: "一" }), { current: "一|One|pending" }],
      [seg(2, { source: "Two" }), { current: "|Two|pending" }],
      [seg(1, { translation: "一。", isFinal: true }), { previous: "一。" }],
      [seg(2, { translation: "二", isFinal: false }), { current: "二|Two|pending" }],
    ]],
    ["an interim translation after the final changes nothing of ja", [
      [seg(5, { translation: "五。", isFinal: true }), { current: "五。||done" }],
      [seg(5, { translation: "ご", isFinal: false }), { current: "五。||done" }],
      [seg(5, { source: "Five." }), { current: "五。|Five.|done" }],
    ]],
    ["an older unfinished line that gets an interim does not touch the strip", [
      [seg(3, { source: "Three" }), { current: "|Three|pending" }],
      [seg(4, { source: "Four" }), { current: "|Four|pending" }],
      [seg(3, { translation: "三" }), {}],
    ]],
    ["a finished line without translation text does not move up", [
      [seg(7, { translation: "", isFinal: true }), { current: "||done" }],
      [seg(8, { source: "Eight" }), { current: "|Eight|pending" }],
    ]],
    ["a failed final shows as failed and never moves up", [
      [seg(9, { source: "Nine." }), { current: "|Nine.|pending" }],
      [seg(9, { translation: "", isFinal: true, translationFailed: true }), { current: "|Nine.|done|failed" }],
      [seg(10, { source: "Ten" }), { current: "|Ten|pending" }],
    ]],
  ];
  for (const [name, steps] of cases) {
    const lines = new SubtitleLines();
    steps.forEach(([segment, expected], index) => {
      assert.deepEqual(view(lines.apply(segment)), { current: expected.current, previous: expected.previous }, `${name}, step ${index + 1}`);
    });
  }
});

test("the line table keeps the newest 50 lines", () => {
  const lines = new SubtitleLines();
  for (let id = 1; id <= 60; id += 1) lines.apply(seg(id, { source: String(id) }));
  assert.equal(lines.table.size, 50);
  assert.equal([...lines.table.keys()][0], 11);
  // A dropped line comes back as new and empty.
  assert.deepEqual(view(lines.apply(seg(1, { translation: "一", isFinal: true }))), { current: undefined, previous: "一" });
});

test("subtitle settings lay the stored object over the defaults without range checks", () => {
  const cases = [
    [null, { font: 28, showSource: false }],
    ["{oops", { font: 28, showSource: false }],
    ["[]", { font: 28, showSource: false }],
    ['{"font":100}', { font: 100, showSource: false }],
    ['{"showSource":true,"extra":1}', { font: 28, showSource: true, extra: 1 }],
  ];
  for (const [text, expected] of cases) assert.deepEqual(parseSubtitleSettings(text), expected, String(text));
});
