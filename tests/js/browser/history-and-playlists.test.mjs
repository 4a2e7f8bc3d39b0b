import assert from "node:assert/strict";
import { test } from "node:test";
import {
  HISTORY_KEY,
  historyDateOptions,
  historyProgress,
  parseHistory,
  readHistory,
  resumeLabel,
  withHistoryEntry,
  writeHistory,
} from "../../../web/src/main/browser/history-store.js";
import { formatClock } from "../../../web/src/main/browser/format.js";
import {
  currentIndex,
  folderPart,
  nearestWaiting,
  shuffleTarget,
  stepTarget,
} from "../../../web/src/main/browser/playlist-rules.js";
import { samePath } from "../../../web/src/main/media-kinds.js";

function memoryStorage(initial = {}, { failWrites = false } = {}) {
  const values = new Map(Object.entries(initial));
  return {
    getItem: (key) => (values.has(key) ? values.get(key) : null),
    setItem(key, value) {
      if (failWrites) throw new Error("quota exceeded");
      values.set(key, String(value));
    },
  };
}

test("the history keeps 100 entries, newest first, one per key", () => {
  let list = [];
  for (let i = 1; i <= 101; i += 1) list = withHistoryEntry(list, { path: `/a/${i}.mp3`, name: `${i}.mp3`, playedAt: i });
  assert.equal(list.length, 100);
  assert.equal(list[0].path, "/a/101.mp3");
  assert.equal(list.at(-1).path, "/a/2.mp3", "the oldest entry was pushed out");

  list = withHistoryEntry(list, { path: "/a/50.mp3", name: "50.mp3", playedAt: 200 });
  assert.equal(list.length, 100);
  assert.deepEqual(list[0], { path: "/a/50.mp3", name: "50.mp3", playedAt: 200 });
  assert.equal(list.filter((e) => e.path === "/a/50.mp3").length, 1);
});

test("history keys compare exactly and fall back to the name without a path", () => {
  let list = withHistoryEntry([], { path: "C:\\a.mp3", name: "a.mp3", playedAt: 1 });
  list = withHistoryEntry(list, { path: "c:\\A.mp3", name: "A.mp3", playedAt: 2 });
  assert.equal(list.length, 2, "letter case counts");
  list = withHistoryEntry(list, { path: null, name: "dropped.mp3", playedAt: 3 });
  list = withHistoryEntry(list, { path: null, name: "dropped.mp3", playedAt: 4 });
  assert.deepEqual(list.map((e) => e.playedAt), [4, 2, 1]);
});

test("a stored history is read leniently", () => {
  const now = 1234;
  const cases = [
    [null, []],
    ["not json", []],
    ['{"path":"x"}', []],
    [
      JSON.stringify([{ path: "/a.mp3", name: "a.mp3", playedAt: 5 }, { name: "b.mp3" }, { path: 3, name: "c" }, "x", null, { path: "/d" }]),
      [{ path: "/a.mp3", name: "a.mp3", playedAt: 5 }, { path: null, name: "b.mp3", playedAt: now }, { path: null, name: "c", playedAt: now }],
    ],
  ];
  for (const [text, expected] of cases) assert.deepEqual(parseHistory(text, now), expected);
});

test("history storage failures lose nothing but the change", () => {
  const storage = memoryStorage({ [HISTORY_KEY]: "garbage" });
  assert.deepEqual(readHistory(storage), []);
  assert.equal(writeHistory(storage, [{ path: "/a", name: "a", playedAt: 1 }]), true);
  assert.equal(readHistory(storage).length, 1);
  assert.equal(writeHistory(memoryStorage({}, { failWrites: true }), []), false);
  assert.deepEqual(readHistory({ getItem() { throw new Error("denied"); } }), []);
});

test("the newest entry's progress line and resume button follow its session", () => {
  const progress = (session) => [historyProgress(session, formatClock), resumeLabel(session)];
  assert.deepEqual(progress({ time: 125, duration: 300, finished: false }), [{ key: "{0} / {1} まで", args: ["2:05", "5:00"] }, "続きから再生"]);
  assert.deepEqual(progress({ time: 2, finished: false }), [{ key: "はじめから", args: [] }, "もう一度再生"]);
  assert.deepEqual(progress({ time: 0, finished: true }), [{ key: "最後まで聞きました", args: [] }, "もう一度再生"]);
  assert.deepEqual(progress({ time: 61, finished: false }), [{ key: "{0} まで", args: ["1:01"] }, "続きから再生"]);
  assert.deepEqual(progress(null), [{ key: "はじめから", args: [] }, "もう一度再生"]);
});

test("history dates show the year only for earlier years", () => {
  const now = new Date(2026, 5, 1).getTime();
  assert.equal(historyDateOptions(new Date(2026, 0, 3).getTime(), now).year, undefined);
  assert.equal(historyDateOptions(new Date(2025, 11, 31).getTime(), now).year, "numeric");
});

test("track stepping wraps around the folder list", () => {
  const items = ["/m/a.mp3", "/m/b.mp3", "/m/c.mp3"].map((path) => ({ path }));
  const index = (open) => currentIndex(items, open, samePath);
  assert.equal(items[stepTarget(index("/m/c.mp3"), 1, 3)].path, "/m/a.mp3");
  assert.equal(items[stepTarget(index("/m/a.mp3"), -1, 3)].path, "/m/c.mp3");
  assert.equal(index("/M/A.MP3"), -1, "a path in another letter case is another file");
  assert.equal(stepTarget(0, 1, 1), 0, "a single track steps onto itself");
  assert.equal(index("/m/x.mp3"), -1);
  assert.equal(index(null), -1);
});

test("shuffle never picks the open track", () => {
  // A random source that keeps proposing the open track first.
  const proposals = [0.5, 0.5, 0.5, 0.1];
  let at = 0;
  const random = () => proposals[at++ % proposals.length];
  assert.equal(shuffleTarget(2, 1, random), 0);
  for (let count = 2; count <= 6; count += 1) {
    for (let current = 0; current < count; current += 1) {
      for (let i = 0; i < 50; i += 1) {
        const picked = shuffleTarget(count, current);
        assert.ok(picked !== current && picked >= 0 && picked < count);
      }
    }
  }
  assert.equal(shuffleTarget(3, -1, () => 0.999999), 2, "without a current track any index may come");
  assert.equal(shuffleTarget(2, 0, () => 1), 1, "a random source that reaches 1 stays in range");
});

test("the image list loads the waiting picture nearest the open image first", () => {
  const cases = [
    // waiting indices (in the order they came near), open index, expected
    [[], 5, -1],
    [[9, 3, 7], -1, 3],
    [[2990, 2988, 2992, 2989, 2991], 2990, 2990],
    [[2988, 2992, 2991, 2989], 2990, 2989],
    [[2992, 2988], 2990, 2988],
    [[0, 100, 2999], 2990, 2999],
    [[10, 12], 11, 10],
  ];
  for (const [waiting, open, expected] of cases) {
    assert.equal(nearestWaiting(new Set(waiting).keys(), open), expected, `${JSON.stringify(waiting)} around ${open}`);
  }
});

test("the folder part of a path keeps its own separators", () => {
  const cases = [
    ["C:\\Photos\\a.jpg", "C:\\Photos"],
    ["/home/u/p/a.jpg", "/home/u/p"],
    ["/a.jpg", "/"],
    ["a.jpg", "a.jpg"],
    ["C:/mixed\\b.png", "C:/mixed"],
  ];
  for (const [path, folder] of cases) assert.equal(folderPart(path), folder);
});
