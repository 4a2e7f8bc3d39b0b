// The shared study store: additions always start from what is stored now,
// a window's every counted second is written without losing seconds, and over
// a storage that can fill up, study time the storage refuses is reported
// once per run of refused writes.
import assert from "node:assert/strict";
import { test } from "node:test";

class LimitedStorage {
  constructor() {
    this.items = new Map();
    this.full = false;
  }
  getItem(key) {
    return this.items.has(key) ? this.items.get(key) : null;
  }
  setItem(key, value) {
    if (this.full) {
      const error = new Error("The quota has been exceeded.");
      error.name = "QuotaExceededError";
      throw error;
    }
    this.items.set(key, String(value));
  }
}

const storage = new LimitedStorage();
globalThis.localStorage = storage;
const { add_study_seconds, createStudyRecorder, read_study_files, read_study_seconds, reportStudyWriteFailuresWith, secondsTextWith } =
  await import("../../../web/src/study-time/store.js");

test("a full storage is reported once until a write succeeds again, and the stored seconds stay", async () => {
  const reports = [];
  reportStudyWriteFailuresWith((error) => reports.push(error.name));
  await add_study_seconds("2025-01-01", 1.5, { path: "/a.mp3", name: "a.mp3", folder: "" });
  assert.deepEqual(reports, []);

  storage.full = true;
  for (let i = 0; i < 3; i += 1) await add_study_seconds("2025-01-01", 1, null);
  assert.deepEqual(reports, ["QuotaExceededError"]);
  assert.deepEqual(read_study_seconds(), { "2025-01-01": 1.5 });

  storage.full = false;
  await add_study_seconds("2025-01-01", 1, null);
  assert.deepEqual(read_study_seconds(), { "2025-01-01": 2.5 });
  storage.full = true;
  await add_study_seconds("2025-01-01", 1, null);
  assert.deepEqual(reports, ["QuotaExceededError", "QuotaExceededError"]);
});

test("each addition starts from what is stored now, also after another window wrote", async () => {
  storage.full = false;
  storage.items.clear();
  const a = { path: "/m/a.mp3", name: "a.mp3", folder: "m" };
  await add_study_seconds("2025-02-01", 2, a);
  // Another window adds a day and a file in between.
  storage.setItem("videoplayer.audioStudyTime.v1", JSON.stringify({ "2025-02-01": 10, "2025-01-31": 5 }));
  storage.setItem("videoplayer.audioStudyFiles.v1", JSON.stringify({ "2025-02-01": [{ path: "/m/b.mp3", name: "b.mp3", folder: "m" }] }));
  const written = await add_study_seconds("2025-02-01", 1, a);
  assert.deepEqual(written.seconds, { "2025-02-01": 11, "2025-01-31": 5 });
  assert.deepEqual(read_study_seconds(), written.seconds);
  assert.deepEqual(read_study_files()["2025-02-01"].map((file) => file.name), ["b.mp3", "a.mp3"]);

  // The same file again leaves the list as it is, read back from storage.
  await add_study_seconds("2025-02-01", 1, a);
  assert.deepEqual(JSON.parse(storage.getItem("videoplayer.audioStudyFiles.v1"))["2025-02-01"].map((file) => file.name), ["b.mp3", "a.mp3"]);
  assert.equal(read_study_seconds()["2025-02-01"], 12);
});

test("a stored files text with broken entries is written back cleaned, even when the file is already listed", async () => {
  storage.items.clear();
  const a = { path: "/m/a.mp3", name: "a.mp3", folder: "m" };
  storage.setItem("videoplayer.audioStudyFiles.v1", JSON.stringify({ "2025-02-01": [a, { name: 3 }], "2025-02-02": "x" }));
  await add_study_seconds("2025-02-01", 1, a);
  assert.deepEqual(JSON.parse(storage.getItem("videoplayer.audioStudyFiles.v1")), { "2025-02-01": [a] });
});

test("a window's every counted second is written at once, with another window's seconds kept", async () => {
  storage.full = false;
  storage.items.clear();
  let otherWindowWrote = () => {};
  const recorder = createStudyRecorder({ watch: (changed) => (otherWindowWrote = changed) });
  const a = { path: "/m/a.mp3", name: "a.mp3", folder: "m" };
  const b = { path: "/m/b.mp3", name: "b.mp3", folder: "m" };
  const storedSeconds = () => JSON.parse(storage.getItem("videoplayer.audioStudyTime.v1") ?? "{}");
  const storedNames = (day) => JSON.parse(storage.getItem("videoplayer.audioStudyFiles.v1"))[day].map((f) => f.name);

  // [what another window wrote just before (its storage event seen or not
  // yet), the addition, the stored seconds after it]
  const steps = [
    [null, ["2025-03-01", 1, a], { "2025-03-01": 1 }],
    [null, ["2025-03-01", 1, a], { "2025-03-01": 2 }],
    [null, ["2025-03-01", 0.5, null], { "2025-03-01": 2.5 }],
    [{ seconds: { "2025-03-01": 30, "2025-02-28": 7 }, files: { "2025-03-01": [a, b] }, seen: true }, ["2025-03-01", 1, a], { "2025-03-01": 31, "2025-02-28": 7 }],
    [{ seconds: { "2025-03-01": 31, "2025-02-28": 7, "2025-02-27": 4 }, seen: false }, ["2025-03-01", 1.5, a], { "2025-03-01": 32.5, "2025-02-28": 7, "2025-02-27": 4 }],
    [null, ["2025-03-02", 1, b], { "2025-03-01": 32.5, "2025-02-28": 7, "2025-02-27": 4, "2025-03-02": 1 }],
  ];
  for (const [other, [day, seconds, file], stored] of steps) {
    if (other) {
      storage.setItem("videoplayer.audioStudyTime.v1", JSON.stringify(other.seconds));
      if (other.files) storage.setItem("videoplayer.audioStudyFiles.v1", JSON.stringify(other.files));
      if (other.seen) otherWindowWrote();
    }
    const before = storage.getItem("videoplayer.studyLastCountedAt.v1");
    storage.items.delete("videoplayer.studyLastCountedAt.v1");
    const seen = await recorder.add(day, seconds, file);
    assert.deepEqual(storedSeconds(), stored, `${day} +${seconds} after ${JSON.stringify(other)}`);
    assert.deepEqual(seen.seconds, stored);
    assert.deepEqual(recorder.current().seconds, stored);
    assert.notEqual(storage.getItem("videoplayer.studyLastCountedAt.v1"), null, `${before} renewed`);
  }
  assert.deepEqual(storedNames("2025-03-01"), ["a.mp3", "b.mp3"]);
  assert.deepEqual(storedNames("2025-03-02"), ["b.mp3"]);
  assert.deepEqual(recorder.current().files["2025-03-01"], [a, b]);
});

test("a flush writes additions still waiting for the lock, and nothing when none wait", async () => {
  storage.items.clear();
  const recorder = createStudyRecorder();
  const a = { path: "/m/a.mp3", name: "a.mp3", folder: "m" };
  const c = { path: null, name: "c.mp3", folder: "" };
  // A lock held by another window: the additions wait for it.
  let release;
  const held = new Promise((resolve) => (release = resolve));
  const navigator = Object.getOwnPropertyDescriptor(globalThis, "navigator");
  Object.defineProperty(globalThis, "navigator", {
    value: { locks: { request: (name, work) => held.then(work) } },
    configurable: true,
  });
  try {
    const first = recorder.add("2025-03-01", 1, a);
    const second = recorder.add("2025-03-02", 0.5, c);
    assert.equal(storage.getItem("videoplayer.audioStudyTime.v1"), null);
    assert.deepEqual(recorder.current().seconds, { "2025-03-01": 1, "2025-03-02": 0.5 });
    // The page goes away before the lock comes: written without it.
    await recorder.flush({ locked: false });
    assert.deepEqual(JSON.parse(storage.getItem("videoplayer.audioStudyTime.v1")), { "2025-03-01": 1, "2025-03-02": 0.5 });
    assert.deepEqual(JSON.parse(storage.getItem("videoplayer.audioStudyFiles.v1")), { "2025-03-01": [a], "2025-03-02": [c] });
    release();
    await Promise.all([first, second]);
    // The lock's turns then find nothing left to write: nothing counts twice.
    assert.deepEqual(JSON.parse(storage.getItem("videoplayer.audioStudyTime.v1")), { "2025-03-01": 1, "2025-03-02": 0.5 });
  } finally {
    if (navigator) Object.defineProperty(globalThis, "navigator", navigator);
    else delete globalThis.navigator;
  }

  storage.items.delete("videoplayer.studyLastCountedAt.v1");
  await recorder.flush();
  assert.equal(storage.getItem("videoplayer.studyLastCountedAt.v1"), null);
});

test("a refused flush is reported like a refused addition", async () => {
  storage.items.clear();
  const reports = [];
  reportStudyWriteFailuresWith((error) => reports.push(error.name));
  const recorder = createStudyRecorder();
  await recorder.add("2025-03-01", 1, null);
  storage.full = true;
  await recorder.add("2025-03-01", 1, null);
  assert.deepEqual(reports, ["QuotaExceededError"]);
  storage.full = false;
  assert.deepEqual(read_study_seconds(), { "2025-03-01": 1 });
});

test("a counted second changes the last member of the seconds text, or adds one; other texts are written out whole", () => {
  const day = "2025-03-01";
  const trickyKey = 'x"2025-03-01":';
  // [text before, value, the object the new text holds, or null when the
  // text is not changed in place]
  const cases = [
    ["{}", 1, { [day]: 1 }],
    ['{"2025-02-28":7}', 0.5, { "2025-02-28": 7, [day]: 0.5 }],
    ['{"2025-02-28":7,"2025-03-01":2.5}', 3.75, { "2025-02-28": 7, [day]: 3.75 }],
    ['{"2025-03-01":1e-7}', 1.0000001, { [day]: 1.0000001 }],
    [JSON.stringify({ [trickyKey]: 1 }), 5, { [trickyKey]: 1, [day]: 5 }],
    ['{"2025-03-01":2,"2025-02-28":7}', 3, null],
    ['{"2025-03-01": 2}', 3, null],
    ['{"a":{"2025-03-01":5}}', 6, null],
    ["[1]", 1, null],
    [null, 1, null],
  ];
  for (const [text, value, object] of cases) {
    const next = secondsTextWith(text, day, value);
    if (object === null) assert.equal(next, null, String(text));
    else assert.deepEqual(JSON.parse(next), object, text);
  }
});
