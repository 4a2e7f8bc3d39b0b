import assert from "node:assert/strict";
import { test } from "node:test";
import {
  is_study_counting,
  parseStudyFiles,
  parseStudySeconds,
  study_date_key,
  studyFileOf,
  tickSeconds,
  withStudyAdded,
} from "../../../web/src/study-time/rules.js";

const MIN = 60_000;

test("a second counts by playing, input, pause and study-action times", () => {
  const now = 100 * MIN;
  const cases = [
    // playing, visible, since input, since study action, since pause (null = none), counts
    [true, false, 19 * MIN, 99 * MIN, null, true],
    [true, true, 20 * MIN, 99 * MIN, null, false],
    [false, true, 30 * MIN, 99 * MIN, 4 * MIN + 59_000, true],
    [false, true, 30 * MIN, 99 * MIN, 5 * MIN, false],
    [false, false, 0, 0, 0, false],
    [false, true, 30 * MIN, 59_000, null, true],
    [false, true, 30 * MIN, 60_000, null, false],
    [false, true, 0, 99 * MIN, -1000, false], // a pause in the future
  ];
  for (const [playing, visible, input, action, pause, expected] of cases) {
    const result = is_study_counting({
      playing,
      visible,
      lastInteractionAt: now - input,
      lastStudyActionAt: now - action,
      pausedAt: pause === null ? 0 : now - pause,
      now,
    });
    assert.equal(result, expected, JSON.stringify({ playing, visible, input, action, pause }));
  }
});

test("a tick adds its gap only while counting and only up to 30 s", () => {
  assert.equal(tickSeconds(1.002, true), 1.002);
  assert.equal(tickSeconds(30, true), 30);
  assert.equal(tickSeconds(31, true), 0);
  assert.equal(tickSeconds(0, true), 0);
  assert.equal(tickSeconds(1, false), 0);
});

test("stored objects: bad values are dropped, files normalised", () => {
  assert.deepEqual(parseStudySeconds('{"2025-01-01": 1.5, "2025-01-02": 0, "x": "3", "y": -1}'), { "2025-01-01": 1.5 });
  assert.deepEqual(parseStudySeconds("not json"), {});
  assert.deepEqual(parseStudySeconds("[1]"), {});
  assert.deepEqual(
    parseStudyFiles(
      JSON.stringify({
        a: [{ path: 3, name: "x.mp3", folder: null }, { name: 4 }, "s", null],
        b: "not a list",
        c: [{ path: "/p" }],
      }),
    ),
    { a: [{ path: null, name: "x.mp3", folder: "" }] },
  );
});

test("a file is listed once per day, told apart by path or folder and name", () => {
  const one = { path: "/m/a.mp3", name: "a.mp3", folder: "m" };
  const noPath = { path: null, name: "a.mp3", folder: "" };
  const noPathOther = { path: null, name: "a.mp3", folder: "x" };
  let objects = { seconds: {}, files: {} };
  for (const file of [one, one, noPath, noPathOther, noPath]) {
    objects = withStudyAdded(objects.seconds, objects.files, "2025-02-01", 1, file);
  }
  assert.deepEqual(objects.files["2025-02-01"], [one, noPath, noPathOther]);
  assert.equal(objects.seconds["2025-02-01"], 5);
  const unchanged = withStudyAdded({ d: 1 }, {}, "d", 0, null);
  assert.deepEqual(unchanged, { seconds: { d: 1 }, files: {} });
});

test("the recorded file comes from the path, or the title without one", () => {
  const isAudio = (name) => /\.(mp3|m4a)$/i.test(name);
  assert.deepEqual(studyFileOf("/home/u/English/lesson 1.mp3", "ignored", isAudio), {
    path: "/home/u/English/lesson 1.mp3",
    name: "lesson 1.mp3",
    folder: "English",
  });
  assert.deepEqual(studyFileOf(null, "  talk.m4a ", isAudio), { path: null, name: "talk.m4a", folder: "" });
  assert.equal(studyFileOf("/v/clip.mp4", "", isAudio), null);
  assert.equal(studyFileOf(null, "  ", isAudio), null);
});

test("the day key follows the local day across midnights, daylight-saving days and a changed time zone", () => {
  const saved = process.env.TZ;
  const fresh = (time) => {
    const date = new Date(time);
    const two = (n) => String(n).padStart(2, "0");
    return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
  };
  try {
    process.env.TZ = "America/New_York";
    const local = (text) => new Date(text).getTime();
    // In order, so that each key may come from the one before it.
    const times = [
      local("2025-03-08T23:59:59.999"), local("2025-03-09T00:00:00"), local("2025-03-09T01:59:00"),
      local("2025-03-09T03:00:00"), local("2025-03-09T23:59:59.999"), local("2025-03-10T00:00:00"),
      local("2025-03-09T23:55:00"), local("2025-11-02T00:30:00"), local("2025-11-02T01:30:00"),
      local("2025-11-02T23:59:59"), local("2025-11-03T00:00:00"), local("2024-02-29T12:00:00"),
      local("2025-12-31T23:59:59.999"), local("2026-01-01T00:00:00"),
    ];
    for (const time of times) assert.equal(study_date_key(time), fresh(time), new Date(time).toISOString());
    assert.equal(study_date_key(NaN), "NaN-NaN-NaN");

    // 20:00 in New York is the next day in Tokyo: taken within ten minutes.
    const evening = local("2025-06-10T20:00:00");
    assert.equal(study_date_key(evening), "2025-06-10");
    process.env.TZ = "Asia/Tokyo";
    assert.equal(study_date_key(evening + 11 * 60_000), "2025-06-11");
  } finally {
    process.env.TZ = saved;
  }
});
