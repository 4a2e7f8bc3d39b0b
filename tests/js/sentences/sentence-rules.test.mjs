import assert from "node:assert/strict";
import { test } from "node:test";
import {
  playOnceCheck,
  repeatingModeCheck,
  repeatingPauseSeconds,
  repeatingSentence,
  sentenceAtTime,
  sentenceEnd,
  sentencePlayingTime,
  stepTarget,
  watcherFrame,
} from "../../../web/src/main/sentences/sentence-rules.js";

const S = (start, end) => ({ start, end, text: "x" });

test("a sentence ends where the next one starts, unless the next starts within 0.05 s", () => {
  const cases = [
    // sentences, index, end
    [[S(0, 2), S(2.5, 4)], 0, 2.5],
    [[S(0, 2), S(1.8, 4)], 0, 1.8],
    [[S(0, 1), S(0.03, 4)], 0, 1],
    [[S(0, 0.1), S(0.03, 4)], 0, 0.3],
    [[S(0, 2), S(2.5, 4)], 1, 4],
    [[S(5, 5.1)], 0, 5.3],
  ];
  for (const [sentences, index, end] of cases) assert.equal(sentenceEnd(sentences, index), end);
});

test("playing time divides the length by the rate, at least 0.25, 1 when unset", () => {
  const sentences = [S(0, 2), S(3, 4)];
  assert.equal(sentencePlayingTime(sentences, 0, 1.5), 2);
  assert.equal(sentencePlayingTime(sentences, 0, undefined), 3);
  assert.equal(sentencePlayingTime(sentences, 0, 0.1), 12);
  assert.equal(sentencePlayingTime(sentences, 0, 0.75), 4);
});

test("stepping: back 2 s into a sentence restarts it, 1 s in goes to the one before", () => {
  const sentences = [S(0, 3), S(3, 6), S(6, 9), S(10, 12)];
  const cases = [
    // time, repeating, direction, target
    [5, -1, -1, 1],
    [4, -1, -1, 0],
    [4, -1, 1, 2],
    [0.5, -1, -1, 0],
    [11, -1, 1, 3],
    [9.5, -1, 1, 3],
    [9.5, -1, -1, 2],
    [-1, -1, -1, 0],
    [-1, -1, 1, 0],
    [20, -1, -1, 3],
    // a repeating sentence is the base, and going back never restarts it
    [5, 2, -1, 1],
    [7.9, 2, 1, 3],
  ];
  for (const [t, repeating, direction, target] of cases) {
    assert.equal(stepTarget(sentences, t, repeating, direction), target, `t=${t} r=${repeating} d=${direction}`);
  }
});

test("the sentence at a time and the sentence a loop repeats", () => {
  const sentences = [S(1, 3), S(3, 6)];
  assert.equal(sentenceAtTime(sentences, 0), 0);
  assert.equal(sentenceAtTime(sentences, 2.995), 1);
  assert.equal(sentenceAtTime(sentences, 7), 1);
  assert.equal(repeatingSentence(sentences, { start: 3.005, end: 6 }), 1);
  assert.equal(repeatingSentence(sentences, { start: 3.5, end: 6 }), -1);
  assert.equal(repeatingSentence(sentences, null), -1);
});

test("the say-it-back pause is length / rate × 1.2 + 0.5, between 1.5 and 15 s", () => {
  const cases = [
    [2, 1, 2.9],
    [0.5, 1, 1.5],
    [2, 0.5, 5.3],
    [20, 1, 15],
    [1, 0.1, 5.3],
    [3, undefined, 4.1],
  ];
  for (const [length, rate, seconds] of cases) {
    assert.ok(Math.abs(repeatingPauseSeconds(length, rate) - seconds) < 1e-9, `${length} at ${rate}`);
  }
});

test("a play-once window waits, stops at its end and is dropped when the user moves away", () => {
  const window = { start: 2, end: 4 };
  const cases = [
    [1.6, "drop"],
    [1.8, "wait"],
    [3.9, "wait"],
    [3.98, "stop"],
    [4.5, "stop"],
    [4.6, "drop"],
  ];
  for (const [t, result] of cases) assert.equal(playOnceCheck(window, t), result, `t=${t}`);
});

test("repeating mode pauses after each sentence once, again after going back", () => {
  const sentences = [S(0, 2), S(2, 4), S(4, 6)];
  let pausedAfter = -1;
  const pauses = [];
  for (const t of [0.5, 1.98, 2.01, 2.2, 3.99, 4.1, 5.99, 6.3, 6.5]) {
    const check = repeatingModeCheck(sentences, t, pausedAfter);
    pausedAfter = check.pausedAfter;
    if (check.pause) pauses.push(check.pause);
  }
  assert.deepEqual(pauses.map((p) => [p.index, p.at, p.length]), [[0, 2, 2], [1, 4, 2], [2, 6, 2]]);
  // Seeking back before the sentence it paused after resets the mark.
  const back = repeatingModeCheck(sentences, 3.5, 2);
  assert.equal(back.pausedAfter, -1);
  assert.deepEqual(repeatingModeCheck(sentences, 3.99, back.pausedAfter).pause, { index: 1, at: 4, length: 2 });
  assert.equal(repeatingModeCheck(sentences, 6.5, 2).pause, null);
  assert.equal(repeatingModeCheck([], 1, -1).pause, null);
});

test("a watcher frame inside a waiting play-once window ends there: no repeating pause, no loop end", () => {
  const sentences = [S(0, 2), S(2, 4), S(4, 6)];
  const once = { start: 2, end: 4 };
  const loop = { start: 2, end: 4 };
  const frame = (fields) =>
    watcherFrame({ sentences, playOnce: null, loop: null, repeatedIsRepeating: false, repeatingMode: false, pausedAfter: -1, ...fields });
  const cases = [
    // The seek to sentence 1 landed a hair early, at the end of sentence 0.
    ["dictation and repeating, just before the window", { t: 1.99, playOnce: once, repeatingMode: true }, once, -1, null],
    ["the same frame without a window pauses", { t: 1.99, repeatingMode: true }, null, 0, { kind: "pause", at: 2, length: 2 }],
    ["a window waiting at a repeated loop's end", { t: 3.96, playOnce: { start: 2, end: 5 }, loop, repeatedIsRepeating: true }, { start: 2, end: 5 }, -1, null],
    ["the window's end stops it", { t: 3.98, playOnce: once, repeatingMode: true }, null, -1, { kind: "stop", at: 2 }],
    ["a window left behind goes on to repeating mode", { t: 5.98, playOnce: once, repeatingMode: true }, null, 2, { kind: "pause", at: 6, length: 2 }],
    ["a window left behind goes on to the loop", { t: 3.98, playOnce: { start: 0, end: 1 }, loop, repeatedIsRepeating: true }, null, -1, { kind: "loop-end" }],
    ["a loop set by hand is left to the player", { t: 3.98, loop, repeatingMode: true }, null, -1, null],
  ];
  for (const [name, fields, playOnce, pausedAfter, action] of cases) {
    assert.deepEqual(frame(fields), { playOnce, pausedAfter, action }, name);
  }
});
