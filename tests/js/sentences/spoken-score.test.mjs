import assert from "node:assert/strict";
import { test } from "node:test";
import { normalizeSpokenWord, scoreSpokenWords, speechSpanSeconds } from "../../../web/src/main/sentences/spoken-score.js";

test("word normalisation: numbers, table forms, endings, apostrophes", () => {
  const cases = [
    ["Hello", ["hello"]],
    ["3", ["three"]],
    ["20", ["twenty"]],
    ["21", ["21"]],
    ["007", ["seven"]],
    ["Can't", ["can", "not"]],
    ["won\u2019t", ["will", "not"]],
    ["I'm", ["i", "am"]],
    ["gonna", ["going", "to"]],
    ["OK", ["okay"]],
    ["dunno", ["do", "not", "know"]],
    ["isn't", ["is", "not"]],
    ["they're", ["they", "are"]],
    ["we've", ["we", "have"]],
    ["you'll", ["you", "will"]],
    ["he'd", ["he", "would"]],
    ["John's", ["john", "is"]],
    ["rock'n'roll", ["rocknroll"]],
  ];
  for (const [word, parts] of cases) assert.deepEqual(normalizeSpokenWord(word), parts, word);
});

test("scores of the examples", () => {
  const cases = [
    ["I can't go", "I cannot go", 100, []],
    ["I have 3 cats", "I have three cats", 100, []],
    ["I have 25 cats", "I have twenty five cats", 75, ["twenty", "five"]],
    ["It's John's car", "it is johns car", 67, ["johns"]],
  ];
  for (const [reference, answer, score, extra] of cases) {
    const result = scoreSpokenWords(reference, answer);
    assert.equal(result.score, score, reference);
    assert.deepEqual(result.extra, extra, reference);
    assert.equal(result.recognized, answer);
  }
  const johns = scoreSpokenWords("It's John's car", "it is johns car");
  assert.deepEqual(johns.words, [{ text: "It's", ok: true }, { text: "John's", ok: false }, { text: "car", ok: true }]);
  const number = scoreSpokenWords("I have 25 cats", "I have twenty five cats");
  assert.deepEqual(number.words.map((w) => w.ok), [true, true, false, true]);
});

test("an answer without words misses every word; a reference without words scores 0", () => {
  const empty = scoreSpokenWords("Good morning", " ... ");
  assert.equal(empty.score, 0);
  assert.deepEqual(empty.words, [{ text: "Good", ok: false }, { text: "morning", ok: false }]);
  assert.deepEqual(empty.extra, []);
  assert.equal(scoreSpokenWords("...", "hello").score, 0);
});

test("order matters: the longest common run is matched, words out of it are extra", () => {
  const result = scoreSpokenWords("the cat sat on the mat", "the mat sat on the cat");
  assert.deepEqual(result.words.map((w) => w.ok), [true, false, true, true, true, false]);
  assert.deepEqual(result.extra, ["mat", "cat"]);
  assert.equal(result.score, 67);
});

function tone(seconds, amplitude, rate = 16000) {
  return Float32Array.from({ length: Math.round(seconds * rate) }, (_, k) => amplitude * Math.sin(k / 5));
}

test("speech span: from the first to the last loud frame", () => {
  const silence = new Float32Array(16000);
  const speech = tone(1, 0.5);
  const take = new Float32Array(48000);
  take.set(speech, 16000);
  assert.ok(Math.abs(speechSpanSeconds(take) - 1) < 0.021);
  assert.equal(speechSpanSeconds(silence), 0);
  assert.equal(speechSpanSeconds(new Float32Array(319)), 0, "a trailing incomplete frame is ignored");
  // A click at the start and silence after it: one frame, far under 0.3 s.
  const click = new Float32Array(32000);
  click.fill(0.9, 0, 100);
  assert.ok(speechSpanSeconds(click) < 0.3);
  // Quiet hum under the 0.01 floor does not count.
  assert.equal(speechSpanSeconds(tone(1, 0.005)), 0);
  // At 48 kHz a frame is 960 samples.
  assert.ok(Math.abs(speechSpanSeconds(tone(0.5, 0.5, 48000), 48000) - 0.5) < 0.021);
});
