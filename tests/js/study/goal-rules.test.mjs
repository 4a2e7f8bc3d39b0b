import assert from "node:assert/strict";
import { test } from "node:test";
import {
  barValueText,
  barView,
  chartBars,
  chartScale,
  durationText,
  goalOptions,
  minutesText,
  normaliseGoalMinutes,
  normaliseReminderTime,
  readTypedTime,
  reminderBody,
  reminderKeyDue,
  stepReminderTime,
  streakText,
  studyStreaks,
} from "../../../web/src/main/study/goal-rules.js";

// translateText in Japanese: the key with its values filled in.
const t = (key, ...values) => key.replace(/\{(\d+)\}/g, (all, n) => (n < values.length ? String(values[n]) : all));

test("goal minutes are 0 or a multiple of 5 within 5..300", () => {
  const cases = [[2, 5], [7, 5], [8, 10], [1000, 300], [0, 0], [-5, 0], [NaN, 0], [Infinity, 0], ["45", 45], ["", 0], [null, 0], [297.4, 295], [297.5, 300]];
  for (const [value, expected] of cases) assert.equal(normaliseGoalMinutes(value), expected, String(value));
  const options = goalOptions();
  assert.equal(options.length, 61);
  assert.deepEqual([options[0], options[1], options[60]], [0, 5, 300]);
});

test("reminder times are HH:MM within the day, else empty", () => {
  for (const time of ["00:00", "09:05", "23:59"]) assert.equal(normaliseReminderTime(time), time);
  for (const time of ["24:00", "9:05", "12:60", "", "12:00:00", null]) assert.equal(normaliseReminderTime(time), "");
});

test("a typed reminder time takes as the user writes it, an hour alone included", () => {
  const cases = [
    ["", ""], ["  ", ""], [null, ""],
    ["7", "07:00"], ["07", "07:00"], ["0", "00:00"], ["19", "19:00"], ["7:", "07:00"],
    ["7:30", "07:30"], ["7:5", "07:05"], ["07:30", "07:30"], [" 23:59 ", "23:59"], ["7.30", "07:30"],
    ["730", "07:30"], ["1930", "19:30"], ["0005", "00:05"],
    ["7時", "07:00"], ["7時30分", "07:30"], ["7時30", "07:30"], ["7時半", "07:30"], ["１９：３０", "19:30"], ["１９時", "19:00"],
    ["7pm", "19:00"], ["7:30 PM", "19:30"], ["7 p.m.", "19:00"], ["12am", "00:00"], ["12pm", "12:00"],
    ["午後7時", "19:00"], ["午後7時半", "19:30"], ["午前0時", "00:00"], ["午後0時", "12:00"],
    ["24", null], ["2400", null], ["7:60", null], ["13pm", null], ["午後7pm", null], ["seven", null], ["7:30:00", null],
    ["12345", null], [":30", null], ["-7", null],
  ];
  for (const [typed, time] of cases) assert.equal(readTypedTime(typed), time, JSON.stringify(typed));
});

test("up and down step the reminder time by five minutes round the clock", () => {
  const cases = [["07:30", 1, "07:35"], ["07:30", -1, "07:25"], ["07:32", 1, "07:35"], ["07:32", -1, "07:30"],
    ["23:55", 1, "00:00"], ["00:00", -1, "23:55"], ["00:03", -2, "23:55"], ["", 1, ""], ["7:30", 1, "7:30"]];
  for (const [time, steps, next] of cases) assert.equal(stepReminderTime(time, steps), next, `${time} ${steps}`);
});

test("texts of minutes, durations and bar values", () => {
  assert.deepEqual([minutesText(90, t), minutesText(120, t), minutesText(45, t)], ["1時間30分", "2時間", "45分"]);
  assert.deepEqual([durationText(3900), durationText(723), durationText(40.9), durationText(0)], ["1h 5m", "12m 3s", "40s", "0s"]);
  assert.deepEqual(
    [59, 60, 3599, 3600, 5400, 35280, 36000, 40000].map((s) => barValueText(s, t)),
    ["–", "1分", "59分", "1時間", "1.5時間", "9.8時間", "10時間", "11時間"],
  );
});

test("streaks cross month and year ends and stop at a missing day", () => {
  const days = { "2024-12-30": 60, "2024-12-31": 60, "2025-01-01": 60, "2025-01-02": 60, "2025-02-27": 5, "2025-02-28": 5, "2025-03-01": 5 };
  assert.deepEqual(studyStreaks(days, 0, "2025-03-01"), { current: 3, best: 4 });
  // Today without study yet counts from yesterday.
  assert.deepEqual(studyStreaks(days, 0, "2025-03-02"), { current: 3, best: 4 });
  // A missing day breaks it.
  assert.deepEqual(studyStreaks(days, 0, "2025-03-03"), { current: 0, best: 4 });
  // With a goal of 1 minute only the 60 s days count.
  assert.deepEqual(studyStreaks(days, 1, "2025-01-02"), { current: 4, best: 4 });
  assert.deepEqual(studyStreaks({ "2025-01-01": 29 * 60 }, 30, "2025-01-01"), { current: 0, best: 0 });
  // A leap day is a day of its own.
  assert.deepEqual(studyStreaks({ "2024-02-28": 1, "2024-02-29": 1, "2024-03-01": 1 }, 0, "2024-03-01").current, 3);
  // Year ends and the century rule of leap years: 2000 has 29 February, 2100 has not.
  const runs = [
    [["1999-12-31", "2000-01-01"], 2],
    [["2000-02-28", "2000-02-29", "2000-03-01"], 3],
    [["2100-02-28", "2100-03-01"], 2],
    [["2100-02-28", "2100-02-29", "2100-03-01"], 1],
    [["1969-12-31", "1970-01-01"], 2],
  ];
  for (const [keys, best] of runs) {
    assert.equal(studyStreaks(Object.fromEntries(keys.map((key) => [key, 60])), 0, "2200-01-01").best, best, keys.join());
  }
});

test("the streak line names the current and best streaks, zeros included", () => {
  assert.equal(streakText({ current: 3, best: 4 }, t), "連続学習 3日（最長 4日）");
  assert.equal(streakText({ current: 0, best: 4 }, t), "連続学習 0日（最長 4日）");
  assert.equal(streakText({ current: 0, best: 0 }, t), "連続学習 0日（最長 0日）");
});

test("the chart's scale and goal line follow the goal", () => {
  const bars = chartBars("day", { "2025-06-10": 600 }, 60, "2025-06-10", "ja", t);
  assert.equal(bars.length, 14);
  assert.equal(chartScale(bars), 60 * 60 * 1.15);
  const today = barView(bars[13], chartScale(bars), 60, t);
  assert.ok(Math.abs(today.goalPercent - 86.96) < 0.01);
  assert.ok(Math.abs(today.fillPercent - (600 / 4140) * 100) < 1e-9);
  assert.deepEqual([today.current, today.achieved, today.empty], [true, false, false]);
  assert.equal(today.tooltip, "6/10: 10m 0s / ノルマ 1時間");
  assert.equal(bars[13].label, "今日");
  const empty = barView(bars[0], chartScale(bars), 0, t);
  assert.deepEqual([empty.fillPercent, empty.goalPercent, empty.empty], [null, null, true]);
  assert.equal(chartScale(chartBars("day", {}, 0, "2025-06-10", "ja", t)), 60);
  // A tiny value still shows 2 %.
  assert.equal(barView({ seconds: 1, goal: 0 }, 3600, 0, t).fillPercent, 2);
});

test("weeks start on Monday and months hold their own days", () => {
  const seconds = { "2025-12-01": 60, "2025-12-07": 60, "2025-12-08": 10, "2025-02-28": 30 };
  const weeks = chartBars("week", seconds, 10, "2025-12-10", "ja", t);
  assert.equal(weeks.length, 12);
  assert.deepEqual(weeks[10], { label: "12/1", name: "12/1〜12/7", seconds: 120, goal: 7 * 600 });
  assert.equal(weeks[11].label, "今週");
  assert.equal(weeks[11].seconds, 10);
  const months = chartBars("month", seconds, 10, "2025-12-10", "en", t);
  assert.equal(months[11].label, "今月");
  assert.equal(months[11].goal, 600 * 31);
  assert.deepEqual([months[1].label, months[1].name, months[1].seconds, months[1].goal], ["Feb", "February 2025", 30, 600 * 28]);
});

test("the reminder fires from its time and counts the minutes left", () => {
  const at = (h, m) => new Date(2025, 0, 5, h, m).getTime();
  assert.equal(reminderKeyDue({ notify: true, time: "09:00", now: at(8, 59), todayKey: "2025-01-05" }), null);
  assert.equal(reminderKeyDue({ notify: true, time: "09:00", now: at(11, 30), todayKey: "2025-01-05" }), "2025-01-05@09:00");
  assert.equal(reminderKeyDue({ notify: false, time: "09:00", now: at(11, 30), todayKey: "2025-01-05" }), null);
  assert.equal(reminderBody("09:00", 30, 30 * 60 - 150, t), "09:00 になりました。毎日のノルマ（30分）まで、今日はあと 3 分です。");
  assert.equal(reminderBody("09:00", 30, 30 * 60 - 10, t), "09:00 になりました。毎日のノルマ（30分）まで、今日はあと 1 分です。");
  assert.equal(reminderBody("21:15", 0, 0, t), "21:15 になりました。学習を始めましょう。");
});

test("the best streak over years of days, month ends, leap days and keys naming no day, as the day-by-day walk finds it", () => {
  // The rule written out: a day follows the one before it in key order when
  // adding a calendar day to that one gives its key.
  const nextKey = (key) => {
    const [y, m, d] = key.split("-").map(Number);
    const date = new Date(Date.UTC(y, m - 1, d + 1));
    const two = (n) => String(n).padStart(2, "0");
    return `${date.getUTCFullYear()}-${two(date.getUTCMonth() + 1)}-${two(date.getUTCDate())}`;
  };
  const walkedBest = (days, goal) => {
    let best = 0;
    let run = 0;
    let previous = null;
    for (const key of Object.keys(days).filter((k) => /^\d{4}-\d{2}-\d{2}$/.test(k) && days[k] >= (goal > 0 ? goal * 60 : 1)).sort()) {
      run = previous !== null && nextKey(previous) === key ? run + 1 : 1;
      best = Math.max(best, run);
      previous = key;
    }
    return best;
  };
  let seed = 11;
  const random = () => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31);
  const days = {};
  for (let i = 0; i < 1200; i += 1) {
    const date = new Date(Date.UTC(2022, 0, 1 + i));
    if (random() < 0.15) continue;
    days[date.toISOString().slice(0, 10)] = Math.floor(random() * 3600);
  }
  // Keys that name no day, between and after real ones.
  Object.assign(days, { "2023-02-29": 900, "2023-02-30": 900, "2024-02-30": 900, "2022-13-01": 900, "2023-00-10": 900, "0999-12-31": 900 });
  for (const goal of [0, 5, 30]) {
    const found = studyStreaks(days, goal, "2025-04-10");
    assert.ok(found.best >= walkedBest(days, goal));
    // The best run over the stored days; only a longer current run exceeds it.
    if (found.best > found.current) assert.equal(found.best, walkedBest(days, goal), `goal ${goal}`);
  }
  // A run leading up to a key that names no day breaks there and starts again after it.
  const broken = { "2023-02-26": 60, "2023-02-27": 60, "2023-02-28": 60, "2023-02-29": 60, "2023-03-01": 60, "2023-03-02": 60 };
  assert.equal(studyStreaks(broken, 0, "2025-01-01").best, walkedBest(broken, 0));
});
