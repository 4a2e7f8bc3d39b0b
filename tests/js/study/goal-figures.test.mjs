// The goal panel's bars and streaks kept between counted seconds: always the
// same as made afresh, and made afresh only when more than today's seconds
// changed.
import assert from "node:assert/strict";
import { test } from "node:test";
import { createGoalFigures } from "../../../web/src/main/study/goal-figures.js";
import { chartBars, studyStreaks } from "../../../web/src/main/study/goal-rules.js";

const t = (key, ...values) => key.replace(/\{(\d+)\}/g, (all, n) => (n < values.length ? String(values[n]) : all));

function records(today, days) {
  let seed = 7;
  const random = () => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31);
  const seconds = {};
  const [y, m, d] = today.split("-").map(Number);
  for (let i = 1; i < days; i += 1) {
    const date = new Date(Date.UTC(y, m - 1, d - i));
    if (random() < 0.2) continue;
    seconds[date.toISOString().slice(0, 10)] = Math.floor(random() * 3600);
  }
  return seconds;
}

test("bars and streaks over counted seconds, a goal reached, a new day and another window's write match those made afresh", () => {
  const figures = createGoalFigures();
  let seconds = records("2025-03-31", 400);
  let today = "2025-03-31";
  let revision = 0;
  // Each step: what changes before the figures are asked for again.
  const steps = [
    ...Array.from({ length: 5 }, () => () => { seconds = { ...seconds, [today]: (seconds[today] ?? 0) + 1 }; }),
    // Today reaches the 10-minute goal.
    () => { seconds = { ...seconds, [today]: 599.5 }; },
    () => { seconds = { ...seconds, [today]: 600.5 }; },
    // Midnight: the tick counts into the new day.
    () => { today = "2025-04-01"; seconds = { ...seconds, [today]: 1 }; },
    // Another window wrote an older day.
    () => { seconds = { ...seconds, "2025-03-20": 0, "2025-03-29": 5000 }; revision += 1; },
    () => { seconds = { ...seconds, [today]: seconds[today] + 1 }; },
  ];
  for (const period of ["day", "week", "month"]) {
    for (const goal of [0, 10]) {
      for (const step of [() => {}, ...steps]) {
        step();
        const inputs = { period, seconds, goal, today, language: "en", revision };
        const bars = figures.bars(inputs, t);
        const fresh = chartBars(period, seconds, goal, today, "en", t);
        assert.equal(bars.length, fresh.length);
        bars.forEach((bar, i) => {
          assert.deepEqual({ ...bar, seconds: 0 }, { ...fresh[i], seconds: 0 });
          assert.ok(Math.abs(bar.seconds - fresh[i].seconds) < 1e-6, `${period} bar ${i}: ${bar.seconds} vs ${fresh[i].seconds}`);
        });
        assert.deepEqual(figures.streaks(inputs), studyStreaks(seconds, goal, today), `${period}, goal ${goal}, ${today}`);
      }
    }
  }
});

test("a counted second keeps the other bars and the streaks as they were made", () => {
  const figures = createGoalFigures();
  const today = "2025-03-31";
  const seconds = { ...records(today, 400), [today]: 100 };
  const inputs = { period: "month", seconds, goal: 0, today, language: "en", revision: 0 };
  const before = figures.bars(inputs, t);
  const streaks = figures.streaks(inputs);
  const after = { ...inputs, seconds: { ...seconds, [today]: (seconds[today] ?? 0) + 1 } };
  const bars = figures.bars(after, t);
  assert.notEqual(bars, before);
  bars.slice(0, -1).forEach((bar, i) => assert.equal(bar, before[i]));
  assert.equal(bars.at(-1).seconds, before.at(-1).seconds + 1);
  assert.equal(figures.streaks(after), streaks);
  // Another window's write makes them again.
  assert.notEqual(figures.bars({ ...after, revision: 1 }, t)[0], before[0]);
  assert.notEqual(figures.streaks({ ...after, revision: 1 }), streaks);
});
