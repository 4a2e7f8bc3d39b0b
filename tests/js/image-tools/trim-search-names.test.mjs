import assert from "node:assert/strict";
import { test } from "node:test";
import { draggedEnd, draggedStart, pointerTime, snapTrimEnd, snapTrimStart } from "../../../web/src/main/image-tools/keyframe-rules.js";
import {
  completedPath,
  convertName,
  convertQuality,
  defaultSavePath,
  encodingFor,
  fileExtension,
  outputBase,
  outputExtension,
  screenshotName,
  screenshotTimeLabel,
  sourceFormat,
  trimSaveOptions,
} from "../../../web/src/main/image-tools/save-names.js";
import { cutArea, framePoint, searchAddress, selectionUsable, spanBetween } from "../../../web/src/main/image-tools/search-rules.js";
import { historyLimit, trimHistory, clearMatchingPixels, pickedPixel, toleranceOf } from "../../../web/src/main/image-tools/transparent-rules.js";

const KEYS = [0, 2.002, 4.004, 6.006];

test("trim start snaps to the last keyframe at or before the time, exactly", () => {
  const cases = [
    [KEYS, 3.1, 2.002],
    [KEYS, 2.0016, 2.002],
    [KEYS, 2.0014, 0],
    [KEYS, 9, 6.006],
    [[1.5, 3], 0.4, 1.5],
    [[], 5, 0],
    [[2, 2, 4], 2, 2],
  ];
  for (const [keys, t, expected] of cases) assert.equal(snapTrimStart(keys, t), expected, `${t}`);
});

test("trim end snaps to the first keyframe at or after the time and stays after the start", () => {
  const cases = [
    [KEYS, 5.2, 2.002, 6.006],
    [KEYS, 4.0036, 2.002, 4.004],
    [KEYS, 9, 2.002, 6.006],
    [KEYS, 1.0, 2.002, 4.004],
    [KEYS, 5, 6.006, 6.006],
    [[], 7.5, 0, 7.5],
    [[3, 3], 1, 3, 3],
  ];
  for (const [keys, t, start, expected] of cases) assert.equal(snapTrimEnd(keys, t, start), expected, `${t} after ${start}`);
});

test("dragged pins never cross: the start stops at the last keyframe before the end and the other way round", () => {
  assert.equal(draggedStart(KEYS, 9, 4.004), 2.002);
  assert.equal(draggedStart(KEYS, 9, null), 6.006);
  assert.equal(draggedStart(KEYS, 1, 0), null);
  assert.equal(draggedEnd(KEYS, 0, 2.002), 4.004);
  assert.equal(draggedEnd(KEYS, 9, 6.006), null);
  assert.equal(draggedEnd(KEYS, 3, null), 4.004);
  assert.equal(pointerTime(150, { left: 100, width: 200 }, 60), 15);
  assert.equal(pointerTime(500, { left: 100, width: 200 }, 60), 60);
  assert.equal(pointerTime(150, { left: 100, width: 0 }, 60), 0);
  assert.equal(pointerTime(150, { left: 100, width: 200 }, Number.NaN), 0);
});

test("output names follow the source's base name and extension", () => {
  assert.equal(fileExtension("/a/photo.JPEG"), "jpeg");
  assert.deepEqual(["/a/.hidden", "/a/name.", "/a/noext", "C:\\x.y\\file"].map(fileExtension), [null, null, null, null]);
  assert.equal(outputBase("/p/photo.JPEG", "ignored"), "photo");
  assert.equal(outputBase(null, "shown.tar.gz"), "shown.tar");
  assert.equal(outputBase(null, ""), "image");
  assert.equal(outputBase("/p/.png", ""), ".png");
  assert.equal(outputExtension("/p/photo.JPEG", ""), "jpeg");
  assert.equal(outputExtension("/p/photo.webp", ""), "png");
  assert.equal(defaultSavePath("/home/u/pics/photo.jpg", "photo_crop_100x50.jpg"), "/home/u/pics/photo_crop_100x50.jpg");
  assert.equal(defaultSavePath("C:\\pics\\a.png", "b.png"), "C:\\pics\\b.png");
  assert.equal(defaultSavePath(null, "b.png"), "b.png");
  assert.equal(screenshotName("/v/movie.mp4", 3723.9), "movie_1-02-03.png");
  assert.deepEqual([75.4, 3723, 0, -1, Number.NaN, 59.99].map(screenshotTimeLabel), ["1-15", "1-02-03", "0-00", "0-00-00", "0-00-00", "0-59"]);
  assert.equal(screenshotName(null, 5), "capture_0-05.png");
  assert.deepEqual(trimSaveOptions("/v/lesson.MP4"), { defaultName: "lesson_trim.mp4", extensions: ["mp4", "mp4", "m4v", "webm", "mov", "mkv"] });
  assert.equal(trimSaveOptions("/v/name").defaultName, "name_trim.mp4");
});

test("the chosen name decides the encoding, and a missing extension is completed", () => {
  const cases = [
    ["/o/out.png", "image/png", undefined],
    ["/o/out.JPG", "image/jpeg", 0.92],
    ["/o/out.jpeg", "image/jpeg", 0.92],
    ["/o/out.webp", "image/png", undefined],
    ["/o/out.AVIF", "image/png", undefined],
    ["/o/out.gif", "image/png", undefined],
    ["/o/out", "image/png", undefined],
    ["/o/out.bmp", "image/png", undefined],
  ];
  for (const [path, type, quality] of cases) assert.deepEqual(encodingFor(path), { type, quality }, path);
  assert.equal(completedPath("/o/photo", ["jpg", "jpeg"]), "/o/photo.jpg");
  assert.equal(completedPath("/o/photo.JPG", ["jpg", "jpeg"]), "/o/photo.JPG");
  assert.equal(completedPath("/o/photo.png", ["webp"]), "/o/photo.png.webp");
  assert.deepEqual(["a.png", "b.JPG", "c.jpeg", "d.webp", "e.avif", "f.gif", null].map(sourceFormat), ["png", "jpeg", "jpeg", "webp", "avif", null, null]);
  assert.deepEqual([80.4, "100", 0, 250, "x"].map(convertQuality), [80, 100, 1, 100, 80]);
  assert.equal(convertName("/p/photo.png", "jpeg"), "photo.jpg");
  assert.equal(convertName("", "webp"), "image.webp");
});

test("the transparent-PNG history keeps what 200 MiB allows, at most 10 and at least 1", () => {
  assert.equal(historyLimit(4000 * 3000 * 4), 4);
  assert.equal(historyLimit(8000 * 6000 * 4), 1);
  assert.equal(historyLimit(100 * 100 * 4), 10);
  assert.equal(historyLimit(300 * 1024 * 1024), 1);
  const history = ["a", "b", "c", "d", "e"];
  assert.deepEqual(trimHistory(history, 4000 * 3000 * 4), ["b", "c", "d", "e"]);
  assert.deepEqual(trimHistory(history, 8000 * 6000 * 4), ["e"]);
  assert.equal(toleranceOf(10), 26);
  assert.equal(toleranceOf(100), 255);
  assert.deepEqual(pickedPixel(99.9, 100, 100, 50), { x: 99, y: 49 });
  const pixels = new Uint8ClampedArray([10, 20, 30, 255, 36, 20, 30, 255, 37, 20, 30, 200, 10, 20, 30, 0]);
  clearMatchingPixels(pixels, { r: 10, g: 20, b: 30 }, 26);
  assert.deepEqual([...pixels], [10, 20, 30, 0, 36, 20, 30, 0, 37, 20, 30, 200, 10, 20, 30, 0]);
});

test("image search selection: frame pixels, the 4-pixel minimum and the search address", () => {
  const box = { left: 10, top: 20, width: 320, height: 180 };
  assert.deepEqual(framePoint(170, 110, box, 1280, 720), { x: 640, y: 360 });
  assert.deepEqual(framePoint(0, 500, box, 1280, 720), { x: 0, y: 720 });
  assert.deepEqual(framePoint(5, 5, { left: 0, top: 0, width: 0, height: 0.5 }, 100, 100), { x: 100, y: 100 });
  assert.deepEqual(spanBetween({ x: 50, y: 10 }, { x: 20, y: 40 }), { x: 20, y: 10, w: 30, h: 30 });
  assert.equal(selectionUsable({ x: 0, y: 0, w: 3, h: 50 }), false);
  assert.equal(selectionUsable({ x: 0, y: 0, w: 4, h: 4 }), true);
  assert.deepEqual(cutArea({ x: 1.5, y: 2.4, w: 0.2, h: 10.6 }), { x: 2, y: 2, w: 1, h: 11 });
  assert.equal(
    searchAddress("https://litter.example/a b&c.png"),
    "https://lens.google.com/uploadbyurl?url=https%3A%2F%2Flitter.example%2Fa%20b%26c.png",
  );
});
