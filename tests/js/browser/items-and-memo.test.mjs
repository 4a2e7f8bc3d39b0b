import assert from "node:assert/strict";
import { test } from "node:test";
import {
  fitWithin,
  frameGrabTime,
  imageListPicture,
  imageThumbnailAnswers,
  imageThumbnailUrl,
  kindCell,
  nameWrapPieces,
  previewIcon,
  versionedAnswers,
} from "../../../web/src/main/browser/item-rules.js";
import { fileVersionBook, versionSize } from "../../../web/src/main/file-version-rules.js";
import { insertStamp, MEMO_KEY, storedMemo, storeMemo, writesCompanion } from "../../../web/src/main/browser/memo-rules.js";
import { runWorkers } from "../../../web/src/main/browser/task-pool.js";

const translate = (key) => `<${key}>`;

test("names wrap after separators and before a whole extension", () => {
  const cases = [
    ["photo_street.jpg", ["photo_", "street"], ".jpg"],
    ["track-01 final.mp3", ["track-", "01 final"], ".mp3"],
    ["archive.tar.gz", ["archive.", "tar"], ".gz"],
    ["__init__.py", ["__init__"], ".py"],
    ["a__b.txt", ["a__", "b"], ".txt"],
    [".bashrc", [".bashrc"], ""],
    ["README", ["README"], ""],
    ["ends with dot.", ["ends with dot."], ""],
    ["notes.verylongextension", ["notes.", "verylongextension"], ""],
    ["clip.m 4", ["clip.", "m 4"], ""],
    ["日本語_ファイル.mp3", ["日本語_", "ファイル"], ".mp3"],
  ];
  for (const [name, words, extension] of cases) {
    const pieces = nameWrapPieces(name);
    assert.deepEqual(pieces, { words, extension }, name);
    assert.equal(pieces.words.join("") + pieces.extension, name, name);
  }
});

test("the kind cell in each mode", () => {
  const dir = { kind: "dir", name: "d", sizeBytes: null };
  const zip = { kind: "file", name: "a.ZIP", sizeBytes: 2048 };
  const song = { kind: "file", name: "s.mp3", sizeBytes: 1536 };
  const cell = (item, detailMode, extra = {}) => kindCell({ item, detailMode, translate, isMedia: true, ...extra });
  const cases = [
    [cell(dir, true), { sizeButton: true }],
    [cell(dir, false), { text: "<フォルダ>" }],
    [cell(dir, false, { folderSize: 1024 }), { text: "1KB" }],
    [cell(dir, true, { folderSize: 0 }), { text: "0B" }],
    [cell(zip, true), { text: "ZIP · 2KB" }],
    [cell(zip, false), { text: "ZIP" }],
    [cell({ ...zip, sizeBytes: null }, true), { text: "ZIP" }],
    [cell(song, false), { text: "<メディア>" }],
    [cell(song, true), { text: "… · 1.5KB" }],
    [cell(song, true, { mediaInfo: "2:05" }), { text: "2:05 · 1.5KB" }],
    [cell(song, true, { mediaInfo: null }), { text: "1.5KB" }],
    [cell({ ...song, sizeBytes: null }, true, { mediaInfo: null }), { text: "<メディア>" }],
    [cell({ kind: "file", name: "x.cur", sizeBytes: 10 }, true), { text: "CUR · 10B" }],
  ];
  for (const [actual, expected] of cases) assert.deepEqual(actual, expected);
});

test("the page's frame grab seeks a little way in and fits 160 px", () => {
  assert.deepEqual([frameGrabTime(60), frameGrabTime(5), frameGrabTime(1.2), frameGrabTime(0), frameGrabTime(NaN)], [1, 0.5, 0.3, 0.1, 0.1]);
  assert.deepEqual(fitWithin(1920, 1080, 160, 160), { width: 160, height: 90 });
  assert.deepEqual(fitWithin(100, 50, 160, 160), { width: 100, height: 50 }, "never enlarged");
  assert.deepEqual(fitWithin(4000, 2, 160, 160), { width: 160, height: 1 }, "at least one pixel");
  assert.deepEqual(fitWithin(100, 50, 160, 168, true), { width: 160, height: 80 });
});

test("folder preview icons follow the first file's name", () => {
  assert.deepEqual(["a.zip", "b.TXT", "c.cur", "d.mp4"].map((n) => previewIcon(n).tone), ["is-zip", "is-text", "is-text", "is-media"]);
});

test("an image refused as too large to decode keeps its icon; other failures show the file itself", async () => {
  const file = "/pictures/scan.jpg";
  const tooLarge = "the image is too large to decode (over 512 MiB of pixels)";
  const cases = [
    ["the thumbnail", { answer: "/cache/ab/scan.jpg" }, "asset:/cache/ab/scan.jpg"],
    ["refused for size, Japanese", { failure: `画像を読み込めません: ${tooLarge}` }, null],
    ["refused for size, English", { failure: `Couldn't read the image: ${tooLarge}` }, null],
    ["unreadable content", { failure: "Couldn't read the image: the image format is not recognised" }, `asset:${file}`],
    ["a format without thumbnails", { failure: "この画像形式のサムネイルは作れません" }, `asset:${file}`],
    ["the task ended abnormally", { failure: "Thumbnail task failed" }, `asset:${file}`],
    ["another room's size refusal", { failure: "Text file is too large" }, `asset:${file}`],
    ["the size refusal as a cause of another failure", { failure: `Couldn't write the thumbnail: ${tooLarge}` }, `asset:${file}`],
    ["a failure of the call itself", { failure: new TypeError("Load failed") }, `asset:${file}`],
  ];
  for (const [what, { answer, failure }, expected] of cases) {
    const asked = [];
    const thumbnail = async (path) => {
      assert.equal(path, file);
      if (failure !== undefined) throw failure;
      return answer;
    };
    const assetUrl = (path) => {
      asked.push(path);
      return `asset:${path}`;
    };
    assert.equal(await imageThumbnailUrl(file, { thumbnail, assetUrl }), expected, what);
    assert.equal(asked.includes(file), expected === `asset:${file}`, `${what}: asked for the file's own address`);
  }
});

test("each image path's thumbnail is asked once and kept, a size refusal like any other answer", async () => {
  const tooLarge = "Couldn't read the image: the image is too large to decode (over 512 MiB of pixels)";
  const outcomes = {
    "/p/small.jpg": () => "/cache/small.jpg",
    "/p/huge.jpg": () => { throw tooLarge; },
    "/p/broken.jpg": () => { throw "Couldn't read the image: Not a JPEG file"; },
  };
  const calls = [];
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  const thumbnail = async (path) => {
    calls.push(path);
    await held;
    return outcomes[path]();
  };
  const versions = fileVersionBook({ readVersion: async () => "v1" });
  const answers = imageThumbnailAnswers({ thumbnail, assetUrl: (path) => `asset:${path}`, versions });
  const expected = { "/p/small.jpg": "asset:/cache/small.jpg", "/p/huge.jpg": null, "/p/broken.jpg": "asset:/p/broken.jpg" };
  for (const path of Object.keys(outcomes)) assert.equal(answers.known(path), undefined, path);
  // A redraw while the calls are out asks nothing new.
  const first = Object.keys(outcomes).flatMap((path) => [answers.ask(path), answers.ask(path)]);
  release();
  assert.deepEqual(await Promise.all(first), Object.values(expected).flatMap((url) => [url, url]));
  for (const [path, url] of Object.entries(expected)) {
    assert.equal(answers.known(path), url, path);
    assert.equal(await answers.ask(path), url, path);
  }
  assert.deepEqual(calls, Object.keys(outcomes));
});

test("a thumbnail answer is kept for the file's version it was asked at and asked again once another version is read", async () => {
  const files = { "/p/rotated.jpg": "10-1.5", "/p/same.jpg": "20-1.5", "/p/refused.jpg": "30-1.5" };
  const calls = [];
  const thumbnail = async (path) => {
    calls.push(path);
    if (path === "/p/refused.jpg") throw "Couldn't read the image: the image is too large to decode (over 512 MiB of pixels)";
    return `/cache/${files[path]}.jpg`;
  };
  const versions = fileVersionBook({ readVersion: async (path) => files[path] ?? null });
  const answers = imageThumbnailAnswers({ thumbnail, assetUrl: (path) => `asset:${path}`, versions });
  for (const path of Object.keys(files)) await answers.ask(path);
  calls.length = 0;

  // A save over two of the files, then the page reads all three versions.
  files["/p/rotated.jpg"] = "12-2.25";
  files["/p/refused.jpg"] = "8-2.25";
  for (const path of Object.keys(files)) await versions.refresh(path);
  assert.equal(answers.known("/p/rotated.jpg"), undefined, "the old thumbnail is forgotten");
  assert.equal(answers.known("/p/refused.jpg"), undefined, "the old refusal is forgotten");
  assert.equal(answers.known("/p/same.jpg"), "asset:/cache/20-1.5.jpg");
  assert.equal(await answers.ask("/p/rotated.jpg"), "asset:/cache/12-2.25.jpg");
  assert.equal(await answers.ask("/p/same.jpg"), "asset:/cache/20-1.5.jpg");
  assert.deepEqual(calls, ["/p/rotated.jpg"], "only the changed file is asked for again");
});

test("details are kept for the file's version they were asked at, forgotten once another version is read, and a late answer for an old version is not taken", async () => {
  const files = { "/p/rotated.jpg": "10-1.5", "/p/same.jpg": "20-1.5", "/p/drawing.svg": "30-1.5", "/p/broken.jpg": "40-1.5" };
  const versions = fileVersionBook({ readVersion: async (path) => files[path] ?? null });
  const details = versionedAnswers(versions);
  for (const path of ["/p/rotated.jpg", "/p/same.jpg", "/p/broken.jpg"]) await versions.refresh(path);
  assert.equal(details.keep("/p/rotated.jpg", "10-1.5", "1200×800px"), true);
  assert.equal(details.keep("/p/same.jpg", "20-1.5", "640×480px"), true);
  assert.equal(details.keep("/p/broken.jpg", "40-1.5", null), true);
  // An answer made while no version of the file was known.
  assert.equal(details.keep("/p/drawing.svg", undefined, "40×30px"), true);
  assert.deepEqual(Object.keys(files).map((path) => details.known(path)), ["1200×800px", "640×480px", "40×30px", null]);
  assert.equal(details.known("/p/other.jpg"), undefined, "nothing kept");

  // A save over one file; the page reads the versions of all four.
  files["/p/rotated.jpg"] = "12-2.25";
  for (const path of Object.keys(files)) await versions.refresh(path);
  assert.equal(details.known("/p/rotated.jpg"), undefined, "the old size is not the new file's");
  assert.equal(details.known("/p/drawing.svg"), undefined, "a size from before any version was read is not taken for the first one");
  assert.deepEqual(Object.keys(files).map((path) => details.forgetStale(path)), [true, false, true, false]);
  assert.deepEqual(Object.keys(files).map((path) => details.forgetStale(path)), [false, false, false, false]);
  assert.equal(details.known("/p/same.jpg"), "640×480px");
  assert.equal(details.known("/p/broken.jpg"), null, "a probe that found nothing stays found");

  // A probe begun before the save answers after it: not taken.
  assert.equal(details.keep("/p/rotated.jpg", "10-1.5", "1200×800px"), false);
  assert.equal(details.known("/p/rotated.jpg"), undefined);
  assert.equal(details.keep("/p/rotated.jpg", "12-2.25", "800×1200px"), true);
  assert.equal(details.known("/p/rotated.jpg"), "800×1200px");
  assert.equal(details.forgetStale("/p/rotated.jpg"), false);
});

test("the back end is asked for thumbnails in the order of the asks, whichever version read answers first", async () => {
  const reads = new Map();
  const versions = fileVersionBook({ readVersion: (path) => new Promise((resolve) => reads.set(path, resolve)) });
  const calls = [];
  const answers = imageThumbnailAnswers({ thumbnail: async (path) => { calls.push(path); return `/cache${path}`; }, assetUrl: (path) => path, versions });
  const asked = ["/p/open.jpg", "/p/next.jpg", "/p/previous.jpg"].map((path) => answers.ask(path));
  for (const path of ["/p/previous.jpg", "/p/next.jpg", "/p/open.jpg"]) {
    reads.get(path)('"1-1.0"');
    await new Promise((resolve) => setImmediate(resolve));
  }
  assert.deepEqual(await Promise.all(asked), ["/cache/p/open.jpg", "/cache/p/next.jpg", "/cache/p/previous.jpg"]);
  assert.deepEqual(calls, ["/p/open.jpg", "/p/next.jpg", "/p/previous.jpg"]);
});

test("the file version book keeps the last version read, tells of each change, and lets no overtaken read win", async () => {
  const pending = [];
  const book = fileVersionBook({ readVersion: (path) => new Promise((resolve) => pending.push({ path, resolve })) });
  const changes = [];
  book.onChange((path) => changes.push([path, book.known(path)]));
  const settle = async (index, version) => {
    pending[index].resolve(version);
    await new Promise((resolve) => setImmediate(resolve));
  };

  const first = book.refresh("/a.avif");
  await settle(0, '"5-1.0"');
  assert.equal(await first, '"5-1.0"');
  const same = book.refresh("/a.avif");
  await settle(1, '"5-1.0"');
  assert.equal(await same, '"5-1.0"');
  // An unreadable file keeps what was known.
  const unreadable = book.refresh("/a.avif");
  await settle(2, null);
  assert.equal(await unreadable, '"5-1.0"');
  // Two reads out at once: the later-started answers first; the earlier one,
  // which read the file before it changed, arrives last and is not taken.
  const earlier = book.refresh("/a.avif");
  const later = book.refresh("/a.avif");
  await settle(4, '"7-2.0"');
  await settle(3, '"5-1.0"');
  assert.equal(await later, '"7-2.0"');
  assert.equal(await earlier, '"7-2.0"');
  assert.deepEqual(changes, [["/a.avif", '"5-1.0"'], ["/a.avif", '"7-2.0"']]);
  assert.equal(book.known("/b.avif"), undefined);
});

test("a version learnt from an open's grant is taken at once, tells of a change only, and overtakes a read already out", async () => {
  const pending = [];
  const book = fileVersionBook({ readVersion: (path) => new Promise((resolve) => pending.push({ path, resolve })) });
  const changes = [];
  book.onChange((path) => changes.push([path, book.known(path)]));

  book.learn("/a.avif", '"5-1.0"');
  assert.equal(book.known("/a.avif"), '"5-1.0"');
  book.learn("/a.avif", '"5-1.0"');
  // A grant that answers no version leaves what was known.
  for (const nothing of [null, undefined, "", 7]) book.learn("/a.avif", nothing);
  assert.equal(book.known("/a.avif"), '"5-1.0"');
  // A read out before the file changed answers after the grant that saw the
  // change: the grant's version stays.
  const read = book.refresh("/a.avif");
  book.learn("/a.avif", '"7-2.0"');
  pending[0].resolve('"5-1.0"');
  assert.equal(await read, '"7-2.0"');
  assert.deepEqual(changes, [["/a.avif", '"5-1.0"'], ["/a.avif", '"7-2.0"']]);
});

test("a version tells the file's byte size only when it has the asset server's form", () => {
  const cases = [
    ['"18022-1765843200.123456789"', 18022],
    ['"0-1765843200.0"', 0],
    // A file time before 1970.
    ['"512--5.250000000"', 512],
    ['"9007199254740991-1.0"', 9007199254740991],
    // Without the quotes, weak, or any other tag: nothing.
    ["18022-1765843200.0", null],
    ['W/"18022-1765843200.0"', null],
    ['"abc-1.0"', null],
    ['"18022"', null],
    ['"-1-1.0"', null],
    ["", null],
    [null, null],
    [undefined, null],
  ];
  for (const [version, size] of cases) assert.equal(versionSize(version), size, String(version));
});

test("an image list item shows the back end's thumbnail answer, the icon for a size refusal, and the file only for images without thumbnails", () => {
  const file = "asset:/p/photo?v=1";
  const cases = [
    ["an image without thumbnails", "drawing.svg", undefined, { kind: "picture", src: file }],
    ["a HEIC photo", "photo.HEIC", undefined, { kind: "picture", src: file }],
    ["an image without thumbnails, its version not read yet", "photo.avif", undefined, { kind: "ask" }, undefined],
    ["not asked yet", "photo.jpg", undefined, { kind: "ask" }],
    ["refused for its size", "scan.JPG", null, { kind: "icon" }],
    ["a thumbnail was made", "photo.png", "asset:/cache/ab/photo.jpg", { kind: "picture", src: "asset:/cache/ab/photo.jpg" }],
    ["another failure, the answer is the file", "broken.webp", "asset:/p/broken.webp", { kind: "picture", src: "asset:/p/broken.webp" }],
  ];
  // A row's fifth cell, when present, is the file's address (undefined: its version is not known).
  for (const [what, name, known, expected, ...fileUrl] of cases) {
    assert.deepEqual(imageListPicture(name, known, fileUrl.length ? fileUrl[0] : file), expected, what);
  }
});

function memoryStorage(initial = {}) {
  const values = new Map(Object.entries(initial));
  return { getItem: (k) => (values.has(k) ? values.get(k) : null), setItem: (k, v) => values.set(k, String(v)), values };
}

test("memos are kept by key and blank memos leave no entry", () => {
  const storage = memoryStorage({ [MEMO_KEY]: "{broken" });
  assert.equal(storedMemo(storage, "/a.mp3"), "");
  storeMemo(storage, "/a.mp3", "first note");
  storeMemo(storage, "/b.mp3", "other");
  assert.equal(storedMemo(storage, "/a.mp3"), "first note");
  storeMemo(storage, "/a.mp3", "  \n ");
  assert.deepEqual(JSON.parse(storage.values.get(MEMO_KEY)), { "/b.mp3": "other" });
});

test("the companion X.txt is written only when it holds or held text, never after a failed read", () => {
  const cases = [
    ["note", { linked: false, readFailed: false }, true],
    ["   ", { linked: false, readFailed: false }, false],
    ["", { linked: true, readFailed: false }, true],
    ["note", { linked: false, readFailed: true }, false],
  ];
  for (const [text, state, writes] of cases) assert.equal(writesCompanion(text, state), writes);
});

test("time stamps go on a line of their own at the caret", () => {
  assert.deepEqual(insertStamp("", 0, 0, "1:05"), { value: "[1:05] ", caret: 7 });
  assert.deepEqual(insertStamp("abc", 3, 3, "0:02"), { value: "abc\n[0:02] ", caret: 11 });
  assert.deepEqual(insertStamp("ab\ncd", 3, 3, "0:02"), { value: "ab\n[0:02] cd", caret: 10 });
  assert.deepEqual(insertStamp("a SELECTED b", 2, 10, "1:00:00"), { value: "a \n[1:00:00]  b", caret: 13 });
});

test("worker pools cap the work in flight and stop when told", async () => {
  let running = 0;
  let peak = 0;
  const done = [];
  await runWorkers([1, 2, 3, 4, 5, 6, 7], 2, async (item) => {
    running += 1;
    peak = Math.max(peak, running);
    await new Promise((r) => setTimeout(r, 2));
    running -= 1;
    done.push(item);
  });
  assert.equal(peak, 2);
  assert.deepEqual(done.sort(), [1, 2, 3, 4, 5, 6, 7]);

  let stop = false;
  const seen = [];
  await runWorkers([1, 2, 3, 4], 1, async (item) => {
    seen.push(item);
    if (item === 2) stop = true;
  }, () => stop);
  assert.deepEqual(seen, [1, 2]);
  await runWorkers([], 4, () => assert.fail("no work for an empty queue"));
  const failures = [];
  const originalError = console.error;
  console.error = (e) => failures.push(e);
  try {
    await runWorkers(["x", "y"], 1, async (item) => { if (item === "x") throw new Error("one failed"); });
  } finally {
    console.error = originalError;
  }
  assert.equal(failures.length, 1, "a failing item does not stop its worker");
});
