// The shared study store over a storage that can fill up: study time the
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
const { add_study_seconds, read_study_seconds, reportStudyWriteFailuresWith } = await import("../../../web/src/study-time/store.js");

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
