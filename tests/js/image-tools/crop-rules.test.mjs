import assert from "node:assert/strict";
import { test } from "node:test";
import { dragRect, endDrag, finalRect, fitToRatio, parseRatio, ratioMatches } from "../../../web/src/main/image-tools/crop-rules.js";

const W = 1000;
const H = 500;

test("ratio texts: digits:digits above zero, anything else is free", () => {
  const cases = [["16:9", 16 / 9], ["1:1", 1], ["9:16", 9 / 16], ["free", null], ["0:5", null], ["4:", null], ["a:b", null], [" 4:3", null], [undefined, null]];
  for (const [text, expected] of cases) assert.equal(parseRatio(text), expected, String(text));
  assert.equal(ratioMatches("free", null), true);
  assert.equal(ratioMatches("16:9", 16 / 9 + 1e-12), true);
  assert.equal(ratioMatches("4:3", 16 / 9), false);
});

test("fitting a ratio gives the largest rectangle, centred on the old selection and kept inside", () => {
  const cases = [
    // [selection, ratio, expected]
    [{ x: 0, y: 0, w: W, h: H }, 1, { x: 250, y: 0, w: 500, h: 500 }],
    [{ x: 0, y: 0, w: W, h: H }, 16 / 9, { x: 500 - 444.444 , y: 0, w: 888.889, h: 500 }],
    [{ x: 0, y: 0, w: 100, h: 100 }, 1, { x: 0, y: 0, w: 500, h: 500 }],
    [{ x: 0, y: 0, w: W, h: H }, 4, { x: 0, y: 125, w: 1000, h: 250 }],
  ];
  for (const [selection, ratio, expected] of cases) {
    const got = fitToRatio(selection, ratio, W, H);
    for (const key of ["x", "y", "w", "h"]) assert.ok(Math.abs(got[key] - expected[key]) < 0.001, `${key}: ${JSON.stringify(got)}`);
  }
});

test("drags: new, move and each kind of handle, free and with a ratio", () => {
  const rect = { x: 100, y: 100, w: 200, h: 100 };
  const cases = [
    ["new towards lower right", { mode: "new", start: { x: 10, y: 20 }, rect: null }, { x: 60, y: 100 }, null, { x: 10, y: 20, w: 50, h: 80 }],
    ["new towards upper left", { mode: "new", start: { x: 60, y: 100 }, rect: null }, { x: 10, y: 20 }, null, { x: 10, y: 20, w: 50, h: 80 }],
    ["new with 2:1, height dominant", { mode: "new", start: { x: 0, y: 0 }, rect: null }, { x: 10, y: 100 }, 2, { x: 0, y: 0, w: 200, h: 100 }],
    ["new with 1:1, limited by the room below", { mode: "new", start: { x: 100, y: 400 }, rect: null }, { x: 900, y: 500 }, 1, { x: 100, y: 400, w: 100, h: 100 }],
    ["move keeps the size inside the image", { mode: "move", start: { x: 150, y: 150 }, rect }, { x: 1000, y: 0 }, null, { x: 800, y: 0, w: 200, h: 100 }],
    ["nw corner anchors at se", { mode: "resize", handle: "nw", start: { x: 100, y: 100 }, rect }, { x: 50, y: 80 }, null, { x: 50, y: 80, w: 250, h: 120 }],
    ["se corner passing the anchor flips", { mode: "resize", handle: "se", start: { x: 300, y: 200 }, rect }, { x: 40, y: 60 }, null, { x: 40, y: 60, w: 60, h: 40 }],
    ["ne corner with 1:1", { mode: "resize", handle: "ne", start: { x: 300, y: 100 }, rect }, { x: 400, y: 150 }, 1, { x: 100, y: 0, w: 200, h: 200 }],
    ["east edge keeps one pixel", { mode: "resize", handle: "e", start: { x: 300, y: 150 }, rect }, { x: 0, y: 0 }, null, { x: 100, y: 100, w: 1, h: 100 }],
    ["west edge moves only the left", { mode: "resize", handle: "w", start: { x: 100, y: 150 }, rect }, { x: 20, y: 400 }, null, { x: 20, y: 100, w: 280, h: 100 }],
    ["north edge keeps one pixel", { mode: "resize", handle: "n", start: { x: 200, y: 100 }, rect }, { x: 200, y: 480 }, null, { x: 100, y: 199, w: 200, h: 1 }],
    ["south edge stops at the image", { mode: "resize", handle: "s", start: { x: 200, y: 200 }, rect }, { x: 200, y: 500 }, null, { x: 100, y: 100, w: 200, h: 400 }],
  ];
  for (const [name, drag, point, ratio, expected] of cases) {
    const got = dragRect(drag, point, ratio, W, H);
    for (const key of ["x", "y", "w", "h"]) assert.ok(Math.abs(got[key] - expected[key]) < 1e-9, `${name}: ${JSON.stringify(got)}`);
  }
});

test("a new selection under 4 pixels is dropped for the previous one when that was at least 4 × 4", () => {
  const before = { x: 10, y: 10, w: 50, h: 50 };
  assert.deepEqual(endDrag({ mode: "new", rect: before }, { x: 0, y: 0, w: 3, h: 80 }), before);
  assert.equal(endDrag({ mode: "new", rect: { x: 0, y: 0, w: 3, h: 3 } }, { x: 0, y: 0, w: 80, h: 2 }), null);
  assert.equal(endDrag({ mode: "new", rect: null }, { x: 0, y: 0, w: 2, h: 2 }), null);
  const kept = { x: 0, y: 0, w: 4, h: 4 };
  assert.deepEqual(endDrag({ mode: "new", rect: before }, kept), kept);
  const thin = { x: 0, y: 0, w: 1, h: 40 };
  assert.deepEqual(endDrag({ mode: "resize", rect: before }, thin), thin);
});

test("the saved rectangle is whole pixels inside the image, its height following the ratio", () => {
  const cases = [
    [{ x: 10.4, y: 20.6, w: 100.5, h: 50.2 }, null, { x: 10, y: 21, w: 101, h: 50 }],
    [{ x: 0, y: 0, w: 100, h: 57 }, 16 / 9, { x: 0, y: 0, w: 100, h: 56 }],
    [{ x: 0, y: 0, w: 1000, h: 500 }, 1 / 2, { x: 0, y: 0, w: 250, h: 500 }],
    [{ x: 990.7, y: 499.6, w: 0.2, h: 0.3 }, null, { x: 991, y: 499, w: 1, h: 1 }],
    [{ x: -3, y: -3, w: 2000, h: 900 }, null, { x: 0, y: 0, w: 1000, h: 500 }],
  ];
  for (const [rect, ratio, expected] of cases) assert.deepEqual(finalRect(rect, ratio, W, H), expected, JSON.stringify(rect));
});
