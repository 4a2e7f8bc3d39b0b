import assert from "node:assert/strict";
import { test } from "node:test";
import {
  markerListOf,
  storeWithMarkers,
  toggleMarkerAt,
  withoutMarker,
} from "../../../web/src/main/player/marker-rules.js";
import {
  keepsVideoPosition,
  pathKey,
  pendingAudioResume,
  readSessionFrom,
  readVideoPositionFrom,
  resumeApplies,
  sessionToStore,
  storeWith,
} from "../../../web/src/main/player/resume-rules.js";

test("a marker within 1 s of the position is toggled off, farther ones are added", () => {
  const cases = [
    // markers, position, result
    [[], 10.04, { list: [10], added: 10 }],
    [[10], 10.9, { list: [], removed: 10 }],
    [[10], 11.1, { list: [10, 11.1], added: 11.1 }],
    [[10], 11.04, { list: [], removed: 10 }], // 11.0 is exactly 1 s away
    [[5, 5.8], 5.5, { list: [5.8], removed: 5 }], // the first within 1 s
    [[2, 40], 20, { list: [2, 20, 40], added: 20 }],
  ];
  for (const [list, position, result] of cases) {
    assert.deepEqual(toggleMarkerAt(list, position), result, `${JSON.stringify(list)} at ${position}`);
  }
  assert.deepEqual(withoutMarker([1, 2, 2, 3], 2), [1, 3]);
});

test("stored markers: malformed members are dropped, the rest rounded and sorted", () => {
  const store = {
    "D:\\audio\\lesson.mp3": [75, 12.34, -1, "5", null, Infinity, 3.05],
    "c:/audio/a.mp3": { 0: 4 },
  };
  assert.deepEqual(markerListOf(store, "D:\\audio\\lesson.mp3"), [3.1, 12.3, 75]);
  assert.deepEqual(markerListOf(store, "c:/audio/a.mp3"), []);
  assert.deepEqual(markerListOf(store, "C:\\Audio\\a.mp3"), [], "keys are the paths as opened");
  assert.deepEqual(markerListOf(null, "x"), []);
  assert.deepEqual(markerListOf([1, 2], "0"), []);
});

test("saving an empty marker list removes the file's entry", () => {
  const store = { a: [1], b: [2] };
  assert.deepEqual(storeWithMarkers(store, "a", []), { b: [2] });
  assert.deepEqual(storeWithMarkers(store, "c", [3]), { a: [1], b: [2], c: [3] });
  assert.deepEqual(storeWithMarkers("garbage", "c", [3]), { c: [3] });
  assert.deepEqual(store, { a: [1], b: [2] }, "the read store is not changed");
});

test("resume records are shared by paths that differ in case and slash direction", () => {
  assert.equal(pathKey("C:\\Music\\Lesson.mp3"), pathKey("c:/music/lesson.mp3"));
  assert.equal(pathKey("/home/u/A.mp3"), "/home/u/a.mp3");
  const store = { "c:/music/lesson.mp3": { time: 83, rate: 0.75, loopStart: 60, loopEnd: 70, duration: 602, finished: false } };
  assert.deepEqual(readSessionFrom(store, "C:\\Music\\Lesson.mp3"), {
    time: 83, rate: 0.75, loopStart: 60, loopEnd: 70, finished: false, duration: 602,
  });
  assert.equal(readVideoPositionFrom({ "/v/a.mp4": 12 }, "/V/A.mp4"), 12);
  assert.equal(readVideoPositionFrom({ "/v/a.mp4": -2 }, "/v/a.mp4"), null);
  assert.equal(readVideoPositionFrom({ "/v/a.mp4": "12" }, "/v/a.mp4"), null);
});

test("a stored session is read leniently: bad fields fall back, rates snap", () => {
  const cases = [
    [{ rate: 1.25 }, { time: 0, rate: 1, loopStart: null, loopEnd: null, finished: false }],
    [{ rate: 0.6699, time: -4 }, { time: 0, rate: 0.67, loopStart: null, loopEnd: null, finished: false }],
    [{ rate: "2", loopStart: 3, loopEnd: "9", finished: "true", duration: 0 }, { time: 0, rate: 1, loopStart: 3, loopEnd: null, finished: false }],
    [{ time: 12, finished: true, duration: 99 }, { time: 12, rate: 1, loopStart: null, loopEnd: null, finished: true, duration: 99 }],
  ];
  for (const [raw, session] of cases) {
    assert.deepEqual(readSessionFrom({ "/a.mp3": raw }, "/a.mp3"), session, JSON.stringify(raw));
  }
  assert.equal(readSessionFrom({ "/a.mp3": [1] }, "/a.mp3"), null);
  assert.equal(readSessionFrom({ "/a.mp3": 5 }, "/a.mp3"), null);
  assert.equal(readSessionFrom(null, "/a.mp3"), null);
});

test("an audio session near its end is stored with time 0 and finished", () => {
  const ten02 = 602;
  const none = null;
  const cases = [
    // previous, element, expected time and finished
    [none, { position: 600, duration: ten02 }, 0, true],
    [{ time: 0, rate: 1, finished: true, duration: ten02 }, { position: 5, duration: ten02 }, 5, false],
    [{ time: 0, rate: 1, finished: true, duration: ten02 }, { position: 2, duration: ten02 }, 0, true],
    [{ time: 83, rate: 1, finished: false, duration: ten02 }, null, 83, false], // before metadata
    [none, { position: 40, duration: NaN }, 40, false],
  ];
  for (const [previous, element, time, finished] of cases) {
    const record = sessionToStore(previous, element, 0.75, null);
    assert.equal(record.time, time, JSON.stringify([previous, element]));
    assert.equal(record.finished, finished, JSON.stringify([previous, element]));
    assert.equal(record.rate, 0.75);
  }
  assert.deepEqual(sessionToStore(null, null, 1, { start: 60, end: 70 }), {
    time: 0, rate: 1, loopStart: 60, loopEnd: 70, finished: false,
  });
  assert.equal(sessionToStore(null, { position: 40, duration: 90 }, 1, null).duration, 90);
});

test("positions resume only with room before the end: 1 s for audio, 3 s for video", () => {
  const cases = [
    [83, 602, "audio", true],
    [2.5, 602, "audio", false],
    [600.5, 602, "audio", true],
    [601, 602, "audio", false],
    [598.5, 602, "video", true],
    [599, 602, "video", false],
    [50, 40, "video", false], // the file was replaced by a shorter one
    [50, NaN, "video", false],
    [null, 100, "audio", false],
  ];
  for (const [time, duration, kind, applies] of cases) {
    assert.equal(resumeApplies(time, duration, kind), applies, `${time} of ${duration} (${kind})`);
  }
  assert.equal(pendingAudioResume({ time: 2.9 }), null);
  assert.equal(pendingAudioResume({ time: 3 }), 3);
});

test("a video keeps its position only away from its first and last 3 s", () => {
  const cases = [
    [2.5, 60, false],
    [3, 60, true],
    [56.9, 60, true],
    [58, 60, false],
    [30, NaN, true],
  ];
  for (const [position, duration, keeps] of cases) {
    assert.equal(keepsVideoPosition(position, duration), keeps, `${position} of ${duration}`);
  }
  assert.deepEqual(storeWith({ "/a.mp4": 5 }, "/A.mp4", undefined), {});
  assert.deepEqual(storeWith(null, "/A.mp4", 7), { "/a.mp4": 7 });
});
