import assert from "node:assert/strict";
import { test } from "node:test";
import { fillPlaceholders } from "../../../web/src/i18n/i18n.js";
import {
  japanese_companion_path,
  japanese_cues,
  pair_cues_with_sentences,
  parse_srt_cues,
} from "../../../web/src/main/translation/companion-rules.js";
import {
  card_source_text,
  japanese_button_label,
  popup_position,
  ready_message,
  selection_can_translate,
  translation_outcome,
} from "../../../web/src/main/translation/translation-rules.js";

const t = (key, ...args) => fillPlaceholders(key, args);

test("the companion path replaces the last extension by .ja.srt", () => {
  const cases = [
    ["/m/lecture.mp3", "/m/lecture.ja.srt"],
    ["C:\\m\\talk.final.mp4", "C:\\m\\talk.final.ja.srt"],
    ["/m/noext", "/m/noext.ja.srt"],
    ["/m.d/noext", "/m.d/noext.ja.srt"],
    ["/m/trailing.", "/m/trailing..ja.srt"],
  ];
  for (const [path, expected] of cases) assert.equal(japanese_companion_path(path), expected, path);
});

test("SRT cues are read with a byte-order mark, CRLF and a point before the milliseconds", () => {
  const text = "\uFEFF1\r\n00:00:01,000 --> 00:00:02,500\r\nこんにちは\r\n\r\n2\r\n00:00:03.5 --> 00:00:04.000\r\n  二行の  \r\n字幕\r\n\r\n\r\n3\r\n00:00:05,000 --> 00:00:05,000\r\n長さなし\r\n\r\n4\r\nno timing\r\nx\r\n\r\n5\r\n00:00:06,000 --> 00:00:07,000\r\n\r\n6\r\n1:02:03,4-->1:02:04,400\r\n長い";
  assert.deepEqual(parse_srt_cues(text), [
    { start: 1, end: 2.5, text: "こんにちは" },
    { start: 3.005, end: 4, text: "二行の\n字幕" },
    { start: 3723.004, end: 3724.4, text: "長い" },
  ]);
  assert.deepEqual(parse_srt_cues(""), []);
});

test("cues pair with sentences that start less than 0.05 s away", () => {
  const sentences = [{ start: 1 }, { start: 2 }, { start: 3 }];
  const cues = [
    { start: 1.04, end: 2, text: "一" },
    { start: 2.05, end: 3, text: "二" },
    { start: 2.96, end: 4, text: "三" },
    { start: 3.01, end: 4, text: "三の二" },
  ];
  assert.deepEqual(pair_cues_with_sentences(cues, sentences), ["一", "", "三"]);
});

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
