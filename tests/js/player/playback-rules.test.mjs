import assert from "node:assert/strict";
import { test } from "node:test";
import { formatTime } from "../../../web/src/main/player/time-format.js";
import {
  pressLoopPlan,
  rangeProgress,
  rateAfterButton,
  remainingSeconds,
  reverseStep,
  seekByTarget,
  snapRate,
  unmuteVolume,
} from "../../../web/src/main/player/playback-rules.js";

test("times read m:ss below an hour and h:mm:ss from an hour on", () => {
  const cases = [
    [0, "0:00"],
    [59.9, "0:59"],
    [61, "1:01"],
    [599.99, "9:59"],
    [3599.5, "59:59"],
    [3600, "1:00:00"],
    [3725.4, "1:02:05"],
    [36000, "10:00:00"],
    [-1, "0:00"],
    [NaN, "0:00"],
    [Infinity, "0:00"],
    [undefined, "0:00"],
  ];
  for (const [seconds, text] of cases) assert.equal(formatTime(seconds), text, `formatTime(${seconds})`);
});

test("the A-B button sets A, refuses a near B, loops a swapped range, then clears", () => {
  let loopStart = null;
  let loopEnd = null;

  assert.deepEqual(pressLoopPlan(loopStart, loopEnd, 12.34), { kind: "start", start: 12.3 });
  loopStart = 12.3;

  assert.deepEqual(pressLoopPlan(loopStart, loopEnd, 12.5), { kind: "too-close" });

  // B before A: the two are swapped; the position 8.0 lies inside [A, B).
  assert.deepEqual(pressLoopPlan(loopStart, loopEnd, 8.0), { kind: "loop", start: 8.0, end: 12.3, jump: null });
  loopStart = 8.0;
  loopEnd = 12.3;

  assert.deepEqual(pressLoopPlan(loopStart, loopEnd, 9), { kind: "clear" });
});

test("closing the A-B loop jumps to A only when the position lies outside [A, B)", () => {
  const cases = [
    // A, position at the second press, expected range and jump
    [2, 4.96, [2, 5], null],
    [2, 5, [2, 5], 2],
    [12.3, 7.96, [8, 12.3], 8],
    [2, 2.34, [2, 2.3], 2],
    [5, 2, [2, 5], null],
    [5, 1.96, [2, 5], 2],
  ];
  for (const [loopStart, position, [start, end], jump] of cases) {
    assert.deepEqual(pressLoopPlan(loopStart, null, position), { kind: "loop", start, end, jump }, `A ${loopStart}, at ${position}`);
  }
});

test("rate buttons toggle with normal speed and stored rates snap to the list", () => {
  assert.equal(rateAfterButton(1, 2), 2);
  assert.equal(rateAfterButton(2, 2), 1);
  assert.equal(rateAfterButton(0.5, 2), 2);
  const snaps = [
    [1.25, 1],
    [0.6699, 0.67],
    [0.6705, 0.67],
    [0.672, 1],
    [4, 4],
    ["2", 1],
    [null, 1],
    [NaN, 1],
  ];
  for (const [stored, rate] of snaps) assert.equal(snapRate(stored), rate, `snapRate(${stored})`);
});

test("jumps stay within 0 and a valid duration", () => {
  const cases = [
    [5, -10, 60, 0],
    [55, 10, 60, 60],
    [20, 10, 60, 30],
    [20, 10, NaN, 30],
    [NaN, 5, 60, 5],
    [20, 300, Infinity, 320],
  ];
  for (const [position, delta, duration, target] of cases) {
    assert.equal(seekByTarget(position, delta, duration), target, `${position} + ${delta} of ${duration}`);
  }
});

test("reverse play started at 0.4 s at rate 2 reaches the start after about 0.2 s", () => {
  let position = 0.4;
  let frame = 1000;
  let reached = false;
  let elapsed = 0;
  while (!reached) {
    const next = frame + 1000 / 60;
    const step = reverseStep(position, frame, next, 2);
    position = step.position;
    reached = step.reachedStart;
    elapsed += next - frame;
    frame = next;
  }
  assert.equal(position, 0);
  assert.ok(Math.abs(elapsed - 200) <= 1000 / 60, `took ${elapsed} ms`);
});

test("the right-hand label counts down and the fill is clamped", () => {
  assert.equal(formatTime(remainingSeconds(60, 210)), "2:30");
  assert.equal(remainingSeconds(300, 210), 0);
  assert.equal(remainingSeconds(NaN, 210), 210);
  assert.equal(remainingSeconds(5, 0), null);
  assert.equal(rangeProgress(500, 0, 1000), "50%");
  assert.equal(rangeProgress(1200, 0, 1000), "100%");
  assert.equal(rangeProgress(-3, 0, 100), "0%");
});

test("unmuting gives back the last non-zero volume, else full volume", () => {
  assert.equal(unmuteVolume(0.35), 0.35);
  assert.equal(unmuteVolume(0), 1);
});
