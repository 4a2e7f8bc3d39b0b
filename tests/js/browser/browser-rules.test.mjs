import assert from "node:assert/strict";
import { test } from "node:test";
import {
  currentPlacePath,
  filterEntries,
  isHiddenName,
  listingStatus,
  readShowHidden,
  readViewMode,
  toBrowserItems,
} from "../../../web/src/main/browser/browser-rules.js";

const storageOf = (values) => ({ getItem: (key) => values[key] ?? null });

test("the view mode comes from the new key, then the old one, else list", () => {
  const cases = [
    [{}, "list"],
    [{ "videoplayer.fileBrowserView.v2": "tiles" }, "tiles"],
    [{ "videoplayer.fileBrowserView.v2": "huge", "videoplayer.fileBrowserView.v1": "icons" }, "icons"],
    [{ "videoplayer.fileBrowserView.v2": "large-icons", "videoplayer.fileBrowserView.v1": "icons" }, "large-icons"],
    [{ "videoplayer.fileBrowserView.v1": "grid" }, "list"],
  ];
  for (const [values, mode] of cases) assert.equal(readViewMode(storageOf(values)), mode);
  assert.equal(readViewMode({ getItem() { throw new Error("denied"); } }), "list");
});

test("hidden entries show only for the stored value 1", () => {
  for (const [value, shown] of [["1", true], ["0", false], [null, false], ["true", false]]) {
    assert.equal(readShowHidden(storageOf({ "videoplayer.fileBrowserShowHidden.v1": value })), shown);
  }
});

test("listing entries become items; unknown kinds count as files", () => {
  const items = toBrowserItems([
    { path: "/d/img", name: "img", kind: "dir", size_bytes: null },
    { path: "/d/a.txt", name: "a.txt", kind: "file", size_bytes: 12 },
    { path: "/d/odd", name: "odd", kind: "link", size_bytes: "3" },
    null,
  ]);
  assert.deepEqual(items, [
    { path: "/d/img", name: "img", kind: "dir", sizeBytes: null },
    { path: "/d/a.txt", name: "a.txt", kind: "file", sizeBytes: 12 },
    { path: "/d/odd", name: "odd", kind: "file", sizeBytes: null },
  ]);
  assert.deepEqual(toBrowserItems(undefined), []);
});

test("the filter and the status line", () => {
  const entries = [
    { name: "Lessons", kind: "dir" },
    { name: "photos", kind: "dir" },
    { name: "Lesson 1.mp3", kind: "file" },
    { name: "notes.txt", kind: "file" },
  ];
  const status = (search) => {
    const shown = filterEntries(entries, search, "en");
    return [shown.map((e) => e.name), listingStatus(entries, shown, search)];
  };
  assert.deepEqual(status(""), [entries.map((e) => e.name), { key: "フォルダ {0}・ファイル {1}", args: [2, 2] }]);
  assert.deepEqual(status("  LESSON "), [
    ["Lessons", "Lesson 1.mp3"],
    { key: "検索結果: フォルダ {0}・ファイル {1}（全 {2} 件中）", args: [1, 1, 4] },
  ]);
  assert.deepEqual(status(" zzz "), [[], { key: "「{0}」に一致する項目はありません。", args: ["zzz"] }]);
  assert.deepEqual(listingStatus([], [], "x"), { key: "このフォルダに表示できる項目がありません。", args: [] });
});

test("hidden names are dot names and the two system files", () => {
  const cases = [[".git", true], [" .env", true], ["Thumbs.db", true], ["DESKTOP.INI", true], ["my thumbs.db", false], ["a.txt", false], ["", false]];
  for (const [name, hidden] of cases) assert.equal(isHiddenName(name), hidden, name);
});

test("the current place is the longest place path that holds the folder", () => {
  const places = ["/home/u", "/home/u/Desktop", "/home/u/Music", "/media/u/USB", null];
  const cases = [
    ["/home/u/Desktop", "/home/u/Desktop"],
    ["/home/u/Desktop/sub/deeper", "/home/u/Desktop"],
    ["/home/u/Desktop2", "/home/u"],
    ["/home/u/Music/", "/home/u/Music"],
    ["/home/u/music", "/home/u"],
    ["/media/u/USB/x", "/media/u/USB"],
    ["/tmp", null],
  ];
  for (const [folder, place] of cases) assert.equal(currentPlacePath(places, folder), place, folder);
  assert.equal(currentPlacePath(["/a", "/a/"], "/a/b"), "/a/", "the later of equally long paths wins");
});
