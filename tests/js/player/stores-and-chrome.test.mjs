import assert from "node:assert/strict";
import { test } from "node:test";
import {
  fittedVideoSize,
  parseListeningMode,
  parsePlaybackBarMode,
  playbackBarClasses,
} from "../../../web/src/main/player/chrome-rules.js";
import {
  isQuotaError,
  readStoredJson,
  reportWriteFailuresWith,
  writeStoredJson,
} from "../../../web/src/main/player/stored.js";

function quotaError() {
  const error = new Error("The quota has been exceeded.");
  error.name = "QuotaExceededError";
  return error;
}

function memoryStorage() {
  const values = new Map();
  return {
    full: false,
    getItem: (key) => (values.has(key) ? values.get(key) : null),
    setItem(key, value) {
      if (this.full) throw quotaError();
      values.set(key, String(value));
    },
  };
}

test("a refused write is reported once per run of failures, not lost silently", () => {
  const storage = memoryStorage();
  globalThis.localStorage = storage;
  const reported = [];
  reportWriteFailuresWith((error) => reported.push(error.name));

  assert.equal(writeStoredJson("k", { a: 1 }), true);
  storage.full = true;
  assert.equal(writeStoredJson("k", { a: 2 }), false);
  assert.equal(writeStoredJson("k", { a: 3 }), false);
  assert.deepEqual(reported, ["QuotaExceededError"], "one message for the run");
  assert.deepEqual(readStoredJson("k"), { a: 1 }, "the last good value stays");

  storage.full = false;
  assert.equal(writeStoredJson("k", { a: 4 }), true);
  storage.full = true;
  writeStoredJson("k", { a: 5 });
  assert.equal(reported.length, 2, "a new run of failures is reported again");
});

test("reads of missing, malformed or unreadable values give null", () => {
  globalThis.localStorage = { getItem: (key) => ({ bad: "{oops", good: "[1]" })[key] ?? null };
  assert.equal(readStoredJson("missing"), null);
  assert.equal(readStoredJson("bad"), null);
  assert.deepEqual(readStoredJson("good"), [1]);
  globalThis.localStorage = { getItem: () => { throw new Error("denied"); } };
  assert.equal(readStoredJson("good"), null);
});

test("quota errors are told from other failures", () => {
  assert.equal(isQuotaError(quotaError()), true);
  assert.equal(isQuotaError({ name: "Error", code: 22 }), true);
  assert.equal(isQuotaError(new Error("SecurityError")), false);
  assert.equal(isQuotaError(null), false);
});

test("stored modes read their default for anything unknown", () => {
  assert.equal(parsePlaybackBarMode("overlay"), "overlay");
  assert.equal(parsePlaybackBarMode('"overlay"'), "docked");
  assert.equal(parsePlaybackBarMode(null), "docked");
  assert.equal(parseListeningMode("normal"), "normal");
  assert.equal(parseListeningMode("Normal"), "study");
  assert.equal(parseListeningMode(null), "study");
});

test("the overlaid bar applies to videos only and is pinned while editing, in the menu or stopped", () => {
  const video = { mode: "overlay", open: true, audio: false, image: false, textStage: false, editing: false, menuOpen: false, paused: false, ended: false };
  const cases = [
    [{}, { overlayVideo: true, pinned: false }],
    [{ paused: true }, { overlayVideo: true, pinned: true }],
    [{ ended: true }, { overlayVideo: true, pinned: true }],
    [{ editing: true }, { overlayVideo: true, pinned: true }],
    [{ menuOpen: true }, { overlayVideo: true, pinned: true }],
    [{ audio: true, paused: true }, { overlayVideo: false, pinned: false }],
    [{ image: true }, { overlayVideo: false, pinned: false }],
    [{ mode: "docked", paused: true }, { overlayVideo: false, pinned: false }],
    [{ open: false }, { overlayVideo: false, pinned: false }],
  ];
  for (const [change, classes] of cases) {
    assert.deepEqual(playbackBarClasses({ ...video, ...change }), classes, JSON.stringify(change));
  }
});

test("a 1920 × 1080 video in a 1000 × 500 stage is shown at 888 × 500", () => {
  assert.deepEqual(fittedVideoSize(1000, 500, 1920, 1080), { width: 888, height: 500 });
  assert.deepEqual(fittedVideoSize(1000, 1000, 1920, 1080), { width: 1000, height: 562 });
  assert.equal(fittedVideoSize(1000, 500, 0, 0), null);
  assert.equal(fittedVideoSize(0, 500, 640, 480), null);
});
