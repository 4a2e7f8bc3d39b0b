import assert from "node:assert/strict";
import { test } from "node:test";
import {
  canMoveTo,
  contextMenuItems,
  contextMenuPosition,
  deleteFollowUp,
  deleteQuestion,
  deleteSummary,
  emptySelection,
  isPathSelected,
  marqueeScrollStep,
  marqueeSelectionState,
  neighbourPath,
  parentPath,
  pruneSelectionState,
  rectsIntersect,
  renameSelectionRange,
  selectWithModifiersState,
  suggestFolderName,
  uniquePaths,
} from "../../../web/src/main/browser/file-ops-rules.js";

const order = ["/d/a", "/d/b", "/d/c", "/d/e", "/d/f"];
const click = (selection, path, modifiers = {}, scope = "browser") =>
  selectWithModifiersState(selection, { path, scope, shift: false, toggle: false, ...modifiers }, order);

test("modifier clicks toggle, extend ranges and add ranges", () => {
  let s = click(emptySelection(), "/d/b", { toggle: true });
  s = click(s, "/d/e", { toggle: true });
  assert.deepEqual(s, { paths: ["/d/b", "/d/e"], anchor: "/d/e", scope: "browser" });
  s = click(s, "/d/b", { toggle: true });
  assert.deepEqual(s.paths, ["/d/e"], "a second Ctrl-click removes the path");

  s = click(click(emptySelection(), "/d/b", { toggle: true }), "/d/e", { shift: true });
  assert.deepEqual(s, { paths: ["/d/b", "/d/c", "/d/e"], anchor: "/d/b", scope: "browser" });
  s = click(s, "/d/a", { shift: true });
  assert.deepEqual(s.paths, ["/d/a", "/d/b"], "a new Shift range replaces the old one from the same anchor");

  s = click(emptySelection(), "/d/c", { shift: true });
  assert.deepEqual(s, { paths: ["/d/c"], anchor: "/d/c", scope: "browser" }, "Shift without an anchor selects alone");

  s = click(click(emptySelection(), "/d/a", { toggle: true }), "/d/f", { toggle: true });
  s = click(s, "/d/c", { shift: true, toggle: true });
  assert.deepEqual(s.paths, ["/d/a", "/d/f", "/d/c", "/d/e"], "Ctrl-Shift adds the range from the anchor");

  s = click(s, "/elsewhere", { shift: true });
  assert.deepEqual(s.paths, ["/elsewhere"], "a range end not in the list selects the clicked path alone");

  s = click(click(emptySelection(), "/d/a", { toggle: true }), "/d/a", { toggle: true });
  assert.deepEqual(s, emptySelection(), "an emptied selection has no scope and no anchor");

  s = click(click(emptySelection(), "/d/a", { toggle: true }), "/i/x.png", { toggle: true }, "images");
  assert.deepEqual(s, { paths: ["/i/x.png"], anchor: "/i/x.png", scope: "images" }, "selections never mix lists");
});

test("pruning keeps listed paths and moves a dropped anchor", () => {
  const s = { paths: ["/d/a", "/d/b", "/d/c"], anchor: "/d/a", scope: "browser" };
  assert.deepEqual(pruneSelectionState(s, "browser", ["/d/b", "/d/c"]), { paths: ["/d/b", "/d/c"], anchor: "/d/b", scope: "browser" });
  assert.deepEqual(pruneSelectionState(s, "browser", ["/d/b", "/d/C"]), { paths: ["/d/b"], anchor: "/d/b", scope: "browser" },
    "a listed name in another letter case is another file");
  assert.deepEqual(pruneSelectionState(s, "browser", []), emptySelection());
  assert.equal(pruneSelectionState(s, "images", []), s, "another list's pruning leaves it alone");
});

test("marquee sweeps replace or add to the base selection", () => {
  assert.deepEqual(marqueeSelectionState(["/d/a"], ["/d/b", "/d/c"], false, "browser"), { paths: ["/d/b", "/d/c"], anchor: "/d/c", scope: "browser" });
  assert.deepEqual(marqueeSelectionState(["/d/a", "/d/c"], ["/d/c", "/d/e"], true, "browser").paths, ["/d/a", "/d/c", "/d/e"]);
  assert.deepEqual(marqueeSelectionState([], [], false, "browser"), emptySelection());
  assert.equal(rectsIntersect({ left: 0, right: 10, top: 0, bottom: 10 }, { left: 10, right: 20, top: 10, bottom: 20 }), true, "touching edges count");
  assert.equal(rectsIntersect({ left: 0, right: 10, top: 0, bottom: 10 }, { left: 11, right: 20, top: 0, bottom: 10 }), false);
  assert.deepEqual([marqueeScrollStep(105, 100, 500), marqueeScrollStep(300, 100, 500), marqueeScrollStep(480, 100, 500)], [-18, 0, 18]);
});

test("parentPath keeps the path's separators", () => {
  const cases = [
    ["/home/u/a.txt", "/home/u"],
    ["/home/u/dir/", "/home/u"],
    ["/a", "/"],
    ["/", null],
    ["name", null],
    ["C:\\Users\\a.txt", "C:\\Users"],
    ["C:\\a.txt", "C:\\"],
    ["C:/a.txt", "C:/"],
  ];
  for (const [path, parent] of cases) assert.equal(parentPath(path), parent, path);
});

test("moves onto the item itself, its own sub-folders or its current folder are refused", () => {
  const cases = [
    ["/d/a.mp3", "file", "/d/sub", true],
    ["/d/a.mp3", "file", "/d", false],
    ["/d/a.mp3", "file", "/d/", false],
    ["/d/folder", "dir", "/d/folder", false],
    ["/d/folder", "dir", "/d/folder/inner/", false],
    ["/d/folder", "dir", "/d/Folder/inner", true],
    ["/d/folder", "dir", "/d/folder2", true],
    ["/d/folder", "dir", "/d", false],
    ["/d/a.mp3", "file", "/D", true],
    ["", "file", "/d", false],
    ["/d/a", "file", "", false],
  ];
  for (const [source, kind, dest, allowed] of cases) assert.equal(canMoveTo(source, kind, dest), allowed, `${source} -> ${dest}`);
});

test("the new folder name skips names of listed folders", () => {
  assert.equal(suggestFolderName("New folder", ["other"], "en"), "New folder");
  assert.equal(suggestFolderName("New folder", ["new FOLDER"], "en"), "New folder (2)");
  assert.equal(suggestFolderName("New folder", ["New folder", "New folder (2)", "New folder (4)"], "en"), "New folder (3)");
  const all = ["x", ...Array.from({ length: 998 }, (_, i) => `x (${i + 2})`)];
  assert.equal(suggestFolderName("x", all, "en", 777), "x (777)");
});

test("the rename field selects the stem", () => {
  const cases = [["talk.mp3", [0, 4]], ["archive.tar.gz", [0, 11]], [".hidden", [0, 7]], ["folder", [0, 6]]];
  for (const [name, range] of cases) assert.deepEqual(renameSelectionRange(name), range);
});

test("delete questions and summaries", () => {
  const fileNameOf = (p) => p.split("/").pop();
  assert.deepEqual(uniquePaths(["/d/a", " ", "/d/a", "/D/A", "/d/b", null]), ["/d/a", "/D/A", "/d/b"]);
  assert.deepEqual(deleteQuestion(["/d/x"], () => true, fileNameOf)[0], { key: "フォルダ「{0}」を削除しますか？", args: ["x"] });
  assert.deepEqual(deleteQuestion(["/d/x"], () => false, fileNameOf)[0], { key: "ファイル「{0}」を削除しますか？", args: ["x"] });
  assert.deepEqual(deleteQuestion(["/d/x", "/d/y", "/d/z"], () => false, fileNameOf)[0], { key: "{0} 件の項目を削除しますか？", args: [3] });

  const three = ["/d/a", "/d/b", "/d/c"];
  assert.deepEqual(deleteSummary({ requested: ["/d/a"], deleted: ["/d/a"] }, fileNameOf), { key: "削除しました: {0}", args: ["a"], clearAfter: true });
  assert.deepEqual(deleteSummary({ requested: three, deleted: three }, fileNameOf), { key: "{0} 件を削除しました", args: [3], clearAfter: true });
  assert.deepEqual(deleteSummary({ requested: three, deleted: ["/d/a", "/d/c"] }, fileNameOf), { key: "{0} 件を削除しました（失敗 {1} 件）", args: [2, 1], clearAfter: 5000 });
  assert.deepEqual(deleteSummary({ requested: three, deleted: [], lastError: "denied" }, fileNameOf), { error: "denied", clearAfter: 5000 });
});

test("after a partial delete only deleted entries go and the text stage stays with its unsaved text", () => {
  const requested = ["/d/notes.txt", "/d/a.mp3", "/d/b.mp3"];
  const cases = [
    {
      name: "the open text file could not be deleted",
      deleted: ["/d/a.mp3"],
      expected: { dropPaths: ["/d/a.mp3"], closeTextStage: false, closeMedia: false },
    },
    {
      name: "the open text file was deleted, another failed",
      deleted: ["/d/notes.txt", "/d/b.mp3"],
      expected: { dropPaths: ["/d/notes.txt", "/d/b.mp3"], closeTextStage: true, closeMedia: false },
    },
  ];
  for (const { name, deleted, expected } of cases) {
    assert.deepEqual(deleteFollowUp({ deleted, requested, textPath: "/d/notes.txt", mediaPath: null }), expected, name);
  }
  assert.deepEqual(
    deleteFollowUp({ deleted: [], requested, textPath: null, mediaPath: "/d/a.mp3" }),
    { dropPaths: [], closeTextStage: false, closeMedia: true },
  );
});

test("two files whose names differ only by letter case are kept apart by selection and delete", () => {
  const pair = ["/d/Notes.txt", "/d/notes.txt"];
  const select = (selection, path, modifiers) =>
    selectWithModifiersState(selection, { path, scope: "browser", shift: false, toggle: false, ...modifiers }, pair);
  let s = select(emptySelection(), "/d/Notes.txt", { toggle: true });
  assert.equal(isPathSelected(s, "/d/notes.txt"), false);
  s = select(s, "/d/notes.txt", { toggle: true });
  assert.deepEqual(s.paths, pair, "Ctrl-click on the other adds it instead of removing the first");
  s = select(s, "/d/Notes.txt", { toggle: true });
  assert.deepEqual(s.paths, ["/d/notes.txt"]);
  assert.deepEqual(pruneSelectionState(s, "browser", ["/d/Notes.txt"]), emptySelection());

  assert.deepEqual(
    deleteFollowUp({ deleted: ["/d/Notes.txt"], requested: ["/d/Notes.txt"], textPath: null, mediaPath: null }).dropPaths,
    ["/d/Notes.txt"],
  );
  assert.deepEqual(
    deleteFollowUp({ deleted: ["/d/Notes.txt"], requested: ["/d/Notes.txt"], textPath: "/d/notes.txt", mediaPath: "/d/notes.txt" }),
    { dropPaths: ["/d/Notes.txt"], closeTextStage: false, closeMedia: false },
    "the open file in the other letter case stays open",
  );
  assert.equal(neighbourPath(pair.map((path) => ({ path })), "/d/notes.txt"), "/d/Notes.txt");
});

test("the neighbour of a deleted entry is the next one, else the previous one", () => {
  const shown = [{ path: "/d/a" }, { path: "/d/b" }, { path: "/d/c" }];
  assert.equal(neighbourPath(shown, "/d/b"), "/d/c");
  assert.equal(neighbourPath(shown, "/d/c"), "/d/b");
  assert.equal(neighbourPath([{ path: "/d/a" }], "/d/a"), null);
  assert.equal(neighbourPath(shown, "/x"), null);
});

test("the context menu stays 8 px inside the window and offers what fits the targets", () => {
  const win = { width: 800, height: 600 };
  assert.deepEqual(contextMenuPosition(100, 100, { width: 120, height: 20 }, win), { left: 100, top: 100 });
  assert.deepEqual(contextMenuPosition(790, 590, { width: 200, height: 100 }, win), { left: 592, top: 492 });
  assert.deepEqual(contextMenuPosition(-5, 2, { width: 10, height: 10 }, win), { left: 8, top: 8 });
  assert.deepEqual(contextMenuItems("item", 3, "a.zip"), { newFolder: false, extract: false, rename: false, remove: true, count: 3 });
  assert.deepEqual(contextMenuItems("item", 1, " Pack.ZIP "), { newFolder: false, extract: true, rename: true, remove: true, count: 1 });
  assert.deepEqual(contextMenuItems("empty", 1, null), { newFolder: true, extract: false, rename: false, remove: false, count: 1 });
});
