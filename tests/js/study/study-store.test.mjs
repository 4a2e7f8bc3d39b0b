// The shared study store: additions always start from what is stored now,
// and over a storage that can fill up, study time the
// storage refuses is reported once per run of refused writes.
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
const { add_study_seconds, read_study_files, read_study_seconds, reportStudyWriteFailuresWith } = await import("../../../web/src/study-time/store.js");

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
