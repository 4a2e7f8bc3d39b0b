import assert from "node:assert/strict";
import { test } from "node:test";
import { clampPan, viewPresentation, zoomAt } from "../../../web/src/main/image-tools/view-rules.js";
import { normalizeAngle, previewScale, rotatedSize, rotationSuffix, typedAngle } from "../../../web/src/main/image-tools/rotate-rules.js";
import { RESIZE_MAX_SIDE, resizeTarget, valueForAxis } from "../../../web/src/main/image-tools/resize-rules.js";

const BOX = { left: 100, top: 50, width: 800, height: 600 };
const CENTRE = [500, 350];

test("zooming in step by step from fitted reads 125% ... 745%, then 800% with zoom-in disabled", () => {
  let view = { zoom: 1, panX: 0, panY: 0 };
  const labels = [];
  for (let step = 0; step < 10; step += 1) {
    view = zoomAt(view, 1.25, ...CENTRE, BOX);
    labels.push(viewPresentation(view).label);
  }
  assert.deepEqual(labels, ["125%", "156%", "195%", "244%", "305%", "381%", "477%", "596%", "745%", "800%"]);
  assert.equal(viewPresentation(view).zoomInDisabled, true);
  assert.equal(zoomAt(view, 1.25, ...CENTRE, BOX).zoom, 8);
});

test("zoom about a point keeps that picture point under it, and returns to exactly fitted", () => {
  const cases = [
    // [view, factor, point, expected view]
    [{ zoom: 1, panX: 0, panY: 0 }, 2, [700, 350], { zoom: 2, panX: -200, panY: 0 }],
    [{ zoom: 2, panX: -200, panY: 0 }, 0.5, [700, 350], { zoom: 1, panX: 0, panY: 0 }],
    [{ zoom: 1.25, panX: 40, panY: -30 }, 1 / 1.25, CENTRE, { zoom: 1, panX: 0, panY: 0 }],
    // Already fitted: a step out changes nothing.
    [{ zoom: 1, panX: 0, panY: 0 }, 1 / 1.25, [120, 60], { zoom: 1, panX: 0, panY: 0 }],
    // A corner at high zoom, and a factor beyond the maximum.
    [{ zoom: 4, panX: 0, panY: 0 }, 2, [100, 50], { zoom: 8, panX: 400, panY: 300 }],
    [{ zoom: 4, panX: 100, panY: 0 }, 5, [900, 350], { zoom: 8, panX: -200, panY: 0 }],
  ];
  for (const [view, factor, point, expected] of cases) {
    const next = zoomAt(view, factor, ...point, BOX);
    assert.equal(next.zoom, expected.zoom);
    assert.ok(Math.abs(next.panX - expected.panX) < 1e-9 && Math.abs(next.panY - expected.panY) < 1e-9, JSON.stringify(next));
  }
});

test("pan is clamped to half the viewport times the zoom, and is zero when not zoomed", () => {
  assert.deepEqual(clampPan(2, 5000, -5000, 800, 600), { panX: 800, panY: -600 });
  assert.deepEqual(clampPan(2, 100, 50, 800, 600), { panX: 100, panY: 50 });
  assert.deepEqual(clampPan(1.0005, 100, 50, 800, 600), { panX: 0, panY: 0 });
  const fitted = viewPresentation({ zoom: 1, panX: 0, panY: 0 });
  assert.deepEqual(fitted, { zoomed: false, transform: "", label: "100%", zoomOutDisabled: true, resetDisabled: true, zoomInDisabled: false });
  assert.equal(viewPresentation({ zoom: 2, panX: 3, panY: -4 }).transform, "translate(3px, -4px) scale(2)");
});

test("rotated output sizes: quarter turns swap the sides, other angles take the bounding box", () => {
  const cases = [
    [100, 50, 0, 100, 50],
    [100, 50, 90, 50, 100],
    [100, 50, -90, 50, 100],
    [100, 50, 180, 100, 50],
    [100, 50, -180, 100, 50],
    [100, 50, 45, 107, 107],
    [100, 50, -30, 112, 94],
    [8000, 6000, 1, 8104, 6139],
    [1, 1, 45, 2, 2],
  ];
  for (const [w, h, angle, ew, eh] of cases) {
    assert.deepEqual(rotatedSize(w, h, angle), { width: ew, height: eh }, `${w}x${h} at ${angle}`);
  }
  assert.equal(previewScale({ width: 2800, height: 700 }), 0.5);
  assert.equal(previewScale({ width: 600, height: 400 }), 1);
});

test("angles are whole degrees within -180..180", () => {
  const cases = [[190, -170], [-190, 170], [180, 180], [-180, -180], [359.6, 0], [44.5, 45], [Number.NaN, 0], ["x", 0], [Infinity, 0], [-0.2, 0]];
  for (const [input, expected] of cases) assert.equal(normalizeAngle(input), expected, String(input));
  assert.deepEqual(["12", " -7 ", "1.5", "-", "", "+3"].map(typedAngle), [12, -7, null, null, null, null]);
  assert.equal(rotationSuffix({ angle: 90, flipH: true, flipV: false }), "rot90_fh");
  assert.equal(rotationSuffix({ angle: -45, flipH: false, flipV: false }), "rot-45");
  assert.equal(rotationSuffix({ angle: 0, flipH: false, flipV: true }), "fv");
});

test("resize keeps the aspect ratio within 1..16384 on both sides", () => {
  const source = { width: 1920, height: 1080 };
  const cases = [
    ["width", "1000", { width: 1000, height: 563 }],
    ["width", "1000.9", { width: 1000, height: 563 }],
    ["height", "540", { width: 960, height: 540 }],
    ["width", "1", { width: 1, height: 1 }],
    ["width", "16384", { width: 16384, height: 9216 }],
    ["width", "16385", null],
    ["height", "16384", null],
    ["width", "0", null],
    ["width", "", null],
    ["width", "abc", null],
  ];
  for (const [axis, value, expected] of cases) assert.deepEqual(resizeTarget(source, axis, value), expected, `${axis} ${value}`);
  assert.equal(RESIZE_MAX_SIDE, 16384);
  assert.equal(valueForAxis(source, "height", ""), "1080");
  assert.equal(valueForAxis(source, "width", "0"), "1920");
  assert.equal(valueForAxis(source, "width", "20000"), "16384");
  assert.equal(valueForAxis(source, "height", "700"), "700");
});
