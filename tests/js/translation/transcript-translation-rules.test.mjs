import assert from "node:assert/strict";
import { test } from "node:test";
import { fillPlaceholders } from "../../../web/src/i18n/i18n.js";
import {
  card_source_text,
  japanese_cues,
  japanese_button_label,
  popup_position,
  ready_message,
  selection_can_translate,
  translation_outcome,
} from "../../../web/src/main/translation/translation-rules.js";

const t = (key, ...args) => fillPlaceholders(key, args);

test("X.ja.srt takes only the sentences with a Japanese line", () => {
  const sentences = [
    { start: 0, end: 1, text: "one" },
    { start: 1, end: 2, text: "two" },
    { start: 2, end: 3, text: "three" },
    { start: 3, end: 4, text: "four" },
  ];
  assert.deepEqual(japanese_cues(sentences, ["一", "", "三"]), [
    { start: 0, end: 1, text: "一" },
    { start: 2, end: 3, text: "三" },
  ]);
  assert.deepEqual(japanese_cues(sentences, [" ", "\n"]), []);
});

test("a translation answer is ready with its failed lines, or failed when no line was translated", () => {
  const sentences = [{ text: "one" }, { text: " " }, { text: "three" }];
  assert.deepEqual(translation_outcome(sentences, ["一", "", ""]), { lines: ["一", "", ""], failed: [2], kind: "ready" });
  assert.deepEqual(translation_outcome(sentences, ["一", "", "三"]), { lines: ["一", "", "三"], failed: [], kind: "ready" });
  // A shorter answer leaves the rest empty, and so failed.
  assert.deepEqual(translation_outcome(sentences, ["一"]), { lines: ["一", "", ""], failed: [2], kind: "ready" });
  assert.equal(translation_outcome(sentences, ["", "", " "]).kind, "failed");
  assert.equal(translation_outcome([{ text: " " }], [""]).kind, "failed");
  assert.equal(ready_message(0, t), "日本語訳ができました");
  assert.equal(ready_message(2, t), "日本語訳ができました（2 行は訳せませんでした）");
});

test("the Japanese button's label follows the first rule that applies", () => {
  const cases = [
    [{ translating: true, hasJapanese: true, captionJa: true }, "訳すのを中止"],
    [{ translating: false, hasJapanese: true, captionJa: true }, "日本語訳を隠す"],
    [{ translating: false, hasJapanese: true, captionJa: false }, "日本語訳を表示"],
    [{ translating: false, hasJapanese: false, captionJa: true }, "日本語訳"],
  ];
  for (const [state, label] of cases) assert.equal(japanese_button_label(state, t), label);
});

test("a selection is offered with 2 to 2000 characters and an ASCII letter", () => {
  const cases = [
    ["ok", true],
    ["  a  ", false],
    ["a", false],
    ["日本語だけ", false],
    ["12 34", false],
    ["東京 Tokyo", true],
    ["x".repeat(2000), true],
    ["x".repeat(2001), false],
  ];
  for (const [text, offered] of cases) assert.equal(selection_can_translate(text), offered, JSON.stringify(text).slice(0, 20));
  assert.equal(card_source_text("a".repeat(240)), "a".repeat(240));
  assert.equal(card_source_text("a".repeat(241)), `${"a".repeat(240)}…`);
});

test("popups stay 8 px inside the window", () => {
  assert.deepEqual(popup_position(100, 50, 200, 100, 1000, 800), { left: 100, top: 50 });
  assert.deepEqual(popup_position(950, 780, 200, 100, 1000, 800), { left: 792, top: 692 });
  assert.deepEqual(popup_position(-5, 2, 200, 100, 1000, 800), { left: 8, top: 8 });
  assert.deepEqual(popup_position(10, 10, 1200, 900, 1000, 800), { left: 8, top: 8 });
});
