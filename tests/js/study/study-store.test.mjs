// The shared study store: additions always start from what is stored now,
// a window's counting is written in batches without losing seconds, and over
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
const { add_study_seconds, createStudyRecorder, read_study_files, read_study_seconds, reportStudyWriteFailuresWith } =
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

test("a window's counting is written at its first second, then at most once per flush period, with nothing lost", async () => {
  storage.full = false;
  storage.items.clear();
  let now = 1_000_000;
  let otherWindowWrote = () => {};
  const recorder = createStudyRecorder({ flushMs: 5000, clock: () => now, watch: (changed) => (otherWindowWrote = changed) });
  const a = { path: "/m/a.mp3", name: "a.mp3", folder: "m" };
  const storedSeconds = () => JSON.parse(storage.getItem("videoplayer.audioStudyTime.v1") ?? "{}");

  assert.deepEqual((await recorder.add("2025-03-01", 1, a)).seconds, { "2025-03-01": 1 });
  assert.deepEqual(storedSeconds(), { "2025-03-01": 1 });
  const firstWrite = storage.getItem("videoplayer.studyLastCountedAt.v1");

  for (let i = 0; i < 4; i += 1) {
    now += 1000;
    const seen = await recorder.add("2025-03-01", 1, a);
    assert.equal(seen.seconds["2025-03-01"], 2 + i);
    assert.deepEqual(seen.files["2025-03-01"], [a]);
  }
  // Not written yet, but shown as counted.
  assert.deepEqual(storedSeconds(), { "2025-03-01": 1 });
  assert.equal(storage.getItem("videoplayer.studyLastCountedAt.v1"), firstWrite);
  assert.deepEqual(recorder.current().seconds, { "2025-03-01": 5 });

  // Another window writes meanwhile: its seconds, its file and its day stay.
  const b = { path: "/m/b.mp3", name: "b.mp3", folder: "m" };
  storage.setItem("videoplayer.audioStudyTime.v1", JSON.stringify({ "2025-03-01": 30, "2025-02-28": 7 }));
  storage.setItem("videoplayer.audioStudyFiles.v1", JSON.stringify({ "2025-03-01": [b] }));
  otherWindowWrote();
  assert.deepEqual(recorder.current().seconds, { "2025-03-01": 34, "2025-02-28": 7 });
  assert.deepEqual(recorder.current().files["2025-03-01"], [b, a]);

  now += 1000;
  const written = await recorder.add("2025-03-01", 1.5, a);
  assert.deepEqual(storedSeconds(), { "2025-03-01": 35.5, "2025-02-28": 7 });
  assert.deepEqual(written.seconds, storedSeconds());
  assert.deepEqual(JSON.parse(storage.getItem("videoplayer.audioStudyFiles.v1"))["2025-03-01"].map((f) => f.name), ["b.mp3", "a.mp3"]);

  // A write whose storage event has not come yet is found by the next write.
  storage.setItem("videoplayer.audioStudyTime.v1", JSON.stringify({ ...storedSeconds(), "2025-02-27": 4 }));
  now += 5000;
  const merged = await recorder.add("2025-03-01", 1, a);
  assert.deepEqual(merged.seconds, { "2025-03-01": 36.5, "2025-02-28": 7, "2025-02-27": 4 });
  assert.deepEqual(storedSeconds(), merged.seconds);
});

test("a flush writes the waiting seconds at once, over midnight too, and nothing when none wait", async () => {
  storage.items.clear();
  let now = 2_000_000;
  const recorder = createStudyRecorder({ flushMs: 5000, clock: () => now });
  const a = { path: "/m/a.mp3", name: "a.mp3", folder: "m" };
  const c = { path: null, name: "c.mp3", folder: "" };
  await recorder.add("2025-03-01", 1, a);
  now += 1000;
  await recorder.add("2025-03-01", 1, a);
  now += 1000;
  await recorder.add("2025-03-02", 0.5, c);
  await recorder.flush({ locked: false });
  assert.deepEqual(JSON.parse(storage.getItem("videoplayer.audioStudyTime.v1")), { "2025-03-01": 2, "2025-03-02": 0.5 });
  assert.deepEqual(JSON.parse(storage.getItem("videoplayer.audioStudyFiles.v1")), { "2025-03-01": [a], "2025-03-02": [c] });

  storage.items.delete("videoplayer.studyLastCountedAt.v1");
  await recorder.flush();
  assert.equal(storage.getItem("videoplayer.studyLastCountedAt.v1"), null);
});

test("a refused flush is reported like a refused addition", async () => {
  storage.items.clear();
  const reports = [];
  reportStudyWriteFailuresWith((error) => reports.push(error.name));
  let now = 3_000_000;
  const recorder = createStudyRecorder({ flushMs: 5000, clock: () => now });
  await recorder.add("2025-03-01", 1, null);
  storage.full = true;
  now += 6000;
  await recorder.add("2025-03-01", 1, null);
  assert.deepEqual(reports, ["QuotaExceededError"]);
  storage.full = false;
  assert.deepEqual(read_study_seconds(), { "2025-03-01": 1 });
});
