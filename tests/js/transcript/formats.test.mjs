// The word numbering and the subtitle texts of the transcript companions.
import assert from "node:assert/strict";
import { test } from "node:test";
import { buildSrtText, parseSubtitleText, parseTiming, srtTime } from "../../../web/src/main/transcript/subtitle-text.js";
import { tokenizeWords, wordList } from "../../../web/src/main/transcript/words.js";
import { clozePieces, spanWordIndexes } from "../../../web/src/main/transcript/cloze.js";
import { cleanSegments, sentenceFinder } from "../../../web/src/main/transcript/segments.js";

// The rule itself, as a scan: the first sentence with start <= time < end.
function sentenceIndexAt(sentences, time) {
  const t = Number.isFinite(time) ? time : 0;
  return sentences.findIndex((sentence) => sentence.start <= t && t < sentence.end);
}

test("words: apostrophes join, dots and hyphens split, accents belong", () => {
  const cases = [
    ["I don't know", ["I", "don't", "know"]],
    ["rock'n'roll all night", ["rock'n'roll", "all", "night"]],
    ["a café in Zürich", ["a", "café", "in", "Zürich"]],
    ["the U.S. e-mail", ["the", "U", "S", "e", "mail"]],
    ["it\u2019s 2024", ["it\u2019s", "2024"]],
    ["trailing' 'leading", ["trailing", "leading"]],
    ["日本語 only", ["only"]],
    ["", []],
    ["...!?", []],
  ];
  for (const [text, words] of cases) assert.deepEqual(wordList(text), words, text);
});

test("tokenize keeps every character, numbering only the words", () => {
  const pieces = tokenizeWords("  Hi, there's U.S.!");
  assert.equal(pieces.map((piece) => piece.text).join(""), "  Hi, there's U.S.!");
  assert.deepEqual(
    pieces.map((piece) => (piece.kind === "word" ? [piece.text, piece.index] : piece.text)),
    ["  ", ["Hi", 0], ", ", ["there's", 1], " ", ["U", 2], ".", ["S", 3], ".!"],
  );
});

test("timing lines: hours optional, fractions padded, cue settings ignored, hostile forms refused", () => {
  const cases = [
    ["00:00:01,000 --> 00:00:02,500", { start: 1, end: 2.5 }],
    ["01:02:03.045-->01:02:04.5", { start: 3723.045, end: 3724.5 }],
    ["00:01.5 --> 00:02.25 align:start position:10%", { start: 1.5, end: 2.25 }],
    ["0:00:01,05 --> 0:00:01,5", { start: 1.05, end: 1.5 }],
    ["123:00:00,000 --> 123:00:01,000", { start: 442800, end: 442801 }],
    ["junk 00:00:01,000 --> 00:00:02,000", { start: 1, end: 2 }],
    ["x --> y 00:00:01,000 --> 00:00:02,000", { start: 1, end: 2 }],
    ["00:00:01,0000 --> 00:00:02,000", null],
    ["00:00:1,000 --> 00:00:02,000", null],
    ["00:00:01 --> 00:00:02", null],
    ["00:00:01,000 -> 00:00:02,000", null],
    ["-->", null],
  ];
  for (const [line, timing] of cases) assert.deepEqual(parseTiming(line), timing, line);
});

test("SRT cues: CRLF, byte-order mark, missing numbers, tags, and a cue whose end is not after its start", () => {
  const text =
    "\uFEFF1\r\n00:00:01,000 --> 00:00:02,000\r\n<i>Hello</i>   <b>there</b>\r\n\r\n" +
    "00:00:03,000 --> 00:00:04,000\r\n{\\an8}No&nbsp;number\r\n \t\r\n" +
    "3\r00:00:05,000 --> 00:00:05,000\rzero length\r\r" +
    "4\n00:00:06,000 --> 00:00:07,000\n\n" +
    "5\n00:00:08,000 --> 00:00:09,000\nsecond  line\nwraps\n";
  assert.deepEqual(parseSubtitleText(text), {
    segments: [
      { start: 1, end: 2, text: "Hello there" },
      { start: 3, end: 4, text: "No number" },
      { start: 8, end: 9, text: "second line wraps" },
    ],
    ja: null,
  });
});

test("WebVTT: header, NOTE and STYLE blocks, identifiers, short times, settings and tags", () => {
  const text = [
    "WEBVTT Kind: captions",
    "",
    "NOTE a remark --- not a cue",
    "",
    "STYLE",
    "::cue { color: red }",
    "",
    "intro",
    "00:01.000 --> 00:02.500 line:0 align:start",
    "<c.yellow>Good</c> <b>morning</b>",
    "",
    "00:03.000 --> 00:04.000",
    "<v Anna>Hi</v>",
  ].join("\n");
  assert.deepEqual(parseSubtitleText(text).segments, [
    { start: 1, end: 2.5, text: "Good morning" },
    { start: 3, end: 4, text: "Hi" },
  ]);
});

test("Japanese lines split off the English; a Japanese-only cue is its own sentence", () => {
  const text = [
    "1", "00:00:01,000 --> 00:00:02,000", "How are you?", "お元気ですか？", "",
    "2", "00:00:03,000 --> 00:00:04,000", "ｶﾀｶﾅ だけ", "",
    "3", "00:00:05,000 --> 00:00:06,000", "Fine.", "",
  ].join("\n");
  assert.deepEqual(parseSubtitleText(text), {
    segments: [
      { start: 1, end: 2, text: "How are you?" },
      { start: 3, end: 4, text: "ｶﾀｶﾅ だけ" },
      { start: 5, end: 6, text: "Fine." },
    ],
    ja: ["お元気ですか？", "", ""],
  });
});

test("overlapping and out-of-order cues are kept in file order", () => {
  const text = "00:00:05,000 --> 00:00:08,000\nlater\n\n00:00:01,000 --> 00:00:06,000\nearlier, overlapping\n";
  assert.deepEqual(
    parseSubtitleText(text).segments.map((segment) => segment.text),
    ["later", "earlier, overlapping"],
  );
});

test("the SRT writer rounds to milliseconds and reads back what it wrote", () => {
  assert.equal(srtTime(3723.045), "01:02:03,045");
  assert.equal(srtTime(-2), "00:00:00,000");
  assert.equal(srtTime(NaN), "00:00:00,000");
  assert.equal(srtTime(360000.0004), "100:00:00,000");
  assert.equal(buildSrtText([]), "");
  const segments = [
    { start: 0, end: 1.2345, text: "One." },
    { start: 1.5, end: 3723.045, text: "Two, with don't and café." },
    { start: 4000.1, end: 4001, text: "Three" },
  ];
  const srt = buildSrtText(segments);
  assert.equal(srt.slice(0, 40), "1\n00:00:00,000 --> 00:00:01,235\nOne.\n\n2\n");
  assert.ok(srt.endsWith("Three\n") && !srt.endsWith("\n\n"));
  const back = parseSubtitleText(srt);
  assert.deepEqual(back.segments.map((s) => s.text), segments.map((s) => s.text));
  back.segments.forEach((segment, i) => {
    assert.ok(Math.abs(segment.start - segments[i].start) <= 0.0005);
    assert.ok(Math.abs(segment.end - segments[i].end) <= 0.0005);
  });
});

// A small deterministic generator, so that a failure names its seed.
function random(seed) {
  let state = seed >>> 0 || 1;
  return () => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return (state >>> 0) / 4294967296;
  };
}

const ALPHABET = ["0", "1", "5", "9", ":", ",", ".", "-", ">", "-->", " ", "\t", "\n", "\r", "\r\n", "<", "{\\", "}", "&nbsp;", "\uFEFF", "あ", "a", "\u0000", "\uD800", "WEBVTT", "00:00:01,000 --> 00:00:02,000"];

test("fuzz: the reader survives random and truncated inputs and only answers clean cues", () => {
  const sample = buildSrtText([
    { start: 1, end: 2, text: "Hello there" },
    { start: 2.5, end: 4, text: "<i>second</i> {\\b1}line" },
    { start: 5, end: 7, text: "日本語の行" },
  ]);
  const inputs = [];
  for (let cut = 0; cut <= sample.length; cut += 1) inputs.push(sample.slice(0, cut));
  for (let seed = 1; seed <= 400; seed += 1) {
    const next = random(seed);
    let text = "";
    const length = Math.floor(next() * 60);
    for (let i = 0; i < length; i += 1) text += ALPHABET[Math.floor(next() * ALPHABET.length)];
    inputs.push(text);
    const bytes = Uint8Array.from({ length: Math.floor(next() * 200) }, () => Math.floor(next() * 256));
    inputs.push(new TextDecoder().decode(bytes));
  }
  inputs.push(null, undefined, 12, "<".repeat(20000), "{\\".repeat(20000), `${"9".repeat(5000)}:00:00,000 --> 1`);
  for (const input of inputs) {
    const { segments, ja } = parseSubtitleText(input);
    assert.ok(ja === null || ja.length === segments.length);
    for (const segment of segments) {
      assert.ok(Number.isFinite(segment.start) && Number.isFinite(segment.end) && segment.end > segment.start, JSON.stringify(input));
      assert.ok(segment.text !== "" && !/\s\s|^\s|\s$/.test(segment.text), JSON.stringify(input));
    }
  }
});

test("long hostile lines are read in linear time", () => {
  const line = `${"0".repeat(200000)}-->${" ".repeat(200000)}-->${"<".repeat(200000)}`;
  const started = process.hrtime.bigint();
  parseSubtitleText(`00:00:01,000 --> 00:00:02,000\n${line}\n\n${line}`);
  assert.ok(Number(process.hrtime.bigint() - started) / 1e6 < 2000);
});

test("cloze: adjacent blanks become one, separators stay text", () => {
  const pieces = clozePieces("I really, really like it.", new Set([1, 2, 3]));
  assert.deepEqual(pieces, [
    { kind: "word", text: "I", index: 0 },
    { kind: "text", text: " " },
    { kind: "blank", text: "really", indexes: [1] },
    { kind: "text", text: ", " },
    { kind: "blank", text: "really like", indexes: [2, 3] },
    { kind: "text", text: " " },
    { kind: "word", text: "it", index: 4 },
    { kind: "text", text: "." },
  ]);
  assert.deepEqual(clozePieces("a b", new Set([0])), [
    { kind: "blank", text: "a", indexes: [0] },
    { kind: "text", text: " " },
    { kind: "word", text: "b", index: 1 },
  ]);
  assert.deepEqual(spanWordIndexes({ words: "2,3", word: "2" }), [2, 3]);
  assert.deepEqual(spanWordIndexes({ word: "4" }), [4]);
  assert.deepEqual(spanWordIndexes({ word: "x" }), []);
});

test("sentences are cleaned and sorted; the one playing is the first covering the time", () => {
  const sentences = cleanSegments([
    { start: 5, end: 9, text: " later " },
    { start: "x", end: 2, text: "first" },
    { start: 6, end: 7, text: "   " },
    { start: 4, end: 6, text: "overlap" },
    null,
  ]);
  assert.deepEqual(sentences, [
    { start: 0, end: 2, text: "first" },
    { start: 4, end: 6, text: "overlap" },
    { start: 5, end: 9, text: "later" },
  ]);
  const cases = [[0, 0], [1.99, 0], [2, -1], [3, -1], [5.5, 1], [6, 2], [9, -1], [NaN, 0], [Infinity, 0]];
  const find = sentenceFinder(sentences);
  for (const [time, index] of cases) assert.equal(find(time), index, `at ${time}`);
});

test("the fast finder answers as the scan does, overlaps and gaps included", () => {
  let seed = 11;
  const next = () => (seed = (seed * 48271) % 2147483647) / 2147483647;
  for (let round = 0; round < 50; round += 1) {
    const sentences = cleanSegments(
      Array.from({ length: Math.floor(next() * 40) }, () => {
        const start = Math.floor(next() * 100) / 2;
        return { start, end: start + Math.floor(next() * 12) / 2, text: "x" };
      }),
    );
    const find = sentenceFinder(sentences);
    for (let t = -1; t <= 60; t += 0.25) assert.equal(find(t), sentenceIndexAt(sentences, t), `round ${round} at ${t}`);
    assert.equal(find(NaN), sentenceIndexAt(sentences, NaN));
  }
});
