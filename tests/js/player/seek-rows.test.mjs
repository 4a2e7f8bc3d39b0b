import assert from "node:assert/strict";
import { test } from "node:test";
import { formatTime } from "../../../web/src/main/player/time-format.js";
import { wantsCompactRows } from "../../../web/src/main/player/seek-rows-fit.js";
import {
  loopSegments,
  rowAtY,
  rowFills,
  rowOf,
  rowStartTimes,
  timeAtPointer,
} from "../../../web/src/main/player/seek-rows.js";
import {
  PEAK_COUNT,
  canvasPixelSize,
  reducePeaks,
  traceWave,
  wavePoints,
} from "../../../web/src/main/player/peaks.js";

test("an 80 s file has rows of 10 s and its end lies in row 7 at ratio 1", () => {
  assert.deepEqual(rowStartTimes(80).map(formatTime), ["0:00", "0:10", "0:20", "0:30", "0:40", "0:50", "1:00", "1:10"]);
  const cases = [
    [0, { row: 0, ratio: 0 }],
    [5, { row: 0, ratio: 0.5 }],
    [10, { row: 1, ratio: 0 }],
    [79, { row: 7, ratio: 0.9 }],
    [80, { row: 7, ratio: 1 }],
    [95, { row: 7, ratio: 1 }],
    [-4, { row: 0, ratio: 0 }],
  ];
  for (const [t, place] of cases) {
    const { row, ratio } = rowOf(t, 80);
    assert.equal(row, place.row, `row of ${t}`);
    assert.ok(Math.abs(ratio - place.ratio) < 1e-9, `ratio of ${t}: ${ratio}`);
  }
  assert.deepEqual(rowOf(30, NaN), { row: 0, ratio: 0 });
  assert.deepEqual(rowOf(30, 0), { row: 0, ratio: 0 });
});

test("rows before the position are full, its row shows the thumb, later rows are empty", () => {
  const fills = rowFills(25, 80);
  assert.deepEqual(fills.slice(0, 3), [
    { fill: "100%", thumb: null },
    { fill: "100%", thumb: null },
    { fill: "50%", thumb: "50%" },
  ]);
  assert.ok(fills.slice(3).every((row) => row.fill === "0%" && row.thumb === null));
  assert.deepEqual(rowFills(80, 80)[7], { fill: "100%", thumb: "100%" });
  assert.ok(rowFills(10, Infinity).every((row) => row.fill === "0%" && row.thumb === null));
});

// Eight tracks 32 px high, 6 px apart, 400 px wide starting at x = 50.
const tracks = Array.from({ length: 8 }, (_, row) => ({ left: 50, top: 100 + row * 38, bottom: 132 + row * 38 }));

test("the row under the pointer: inside a track, in a gap, above and below the rows", () => {
  const cases = [
    [0, 0],
    [100, 0],
    [140, 1], // 138..170 is row 1
    [134, 0], // gap 132..138: centre of row 0 is 116, row 1 is 154
    [136, 1],
    [135, 0], // 19 from both centres: the first
    [400, 7],
    [999, 7],
  ];
  for (const [y, row] of cases) assert.equal(rowAtY(y, tracks), row, `y = ${y}`);
});

test("a drag past a row's right end continues on the next row, below the last row stays on row 7", () => {
  const rowTwoY = tracks[2].top + 10;
  const cases = [
    // x, y, time of an 80 s file
    [250, rowTwoY, 25],
    [450, rowTwoY, 30],
    [550, rowTwoY, 32.5], // a quarter into row 3
    [-50, rowTwoY, 17.5], // a quarter from the end of row 1
    [-1000, tracks[0].top, 0],
    [250, 2000, 75],
    [5000, 2000, 80],
  ];
  for (const [x, y, t] of cases) {
    assert.ok(Math.abs(timeAtPointer(x, y, tracks, 400, 80) - t) < 1e-9, `(${x}, ${y})`);
  }
  assert.equal(timeAtPointer(100, rowTwoY, tracks, 0, 80), null);
});

test("the A-B range is cut into one segment per row it touches", () => {
  assert.deepEqual(loopSegments(15, 32.5, 80), [
    { row: 1, left: "50%", width: "50%" },
    { row: 2, left: "0%", width: "100%" },
    { row: 3, left: "0%", width: "25%" },
  ]);
  // Ending on a row boundary touches no part of the next row.
  assert.deepEqual(loopSegments(0, 10, 80), [{ row: 0, left: "0%", width: "100%" }]);
  assert.deepEqual(loopSegments(5, 10, NaN), []);
});

test("peaks: no samples give 1024 zeros; uneven bins take the loudest sample of every channel", () => {
  assert.deepEqual(reducePeaks([new Float32Array(0)], 0), new Array(PEAK_COUNT).fill(0));

  // 5 frames into 3 bins: [0, 1), [1, 3), [3, 5).
  const left = [0.1, -0.2, 0.05, 0.4, 0];
  const right = [0, 0.3, -0.8, 0, -0.2];
  assert.deepEqual(reducePeaks([left, right], 5, 3), [0.1 / 0.8, 1, 0.4 / 0.8]);

  // Fewer frames than bins: the empty bins stay 0.
  const sparse = reducePeaks([[0.5, -0.25]], 2, 4);
  assert.deepEqual(sparse, [0, 1, 0, 0.5]);

  // Silence stays silent rather than dividing by zero.
  assert.deepEqual(reducePeaks([[0, 0, 0]], 3, 2), [0, 0]);
});

test("a file without samples draws a flat band of 0.03 of the amplitude", () => {
  const { points, baseLine } = wavePoints(new Array(128).fill(0), 254, 28);
  assert.equal(baseLine, 25);
  assert.equal(points.length, 128);
  assert.equal(points[127].x, 254);
  const height = 0.03 * Math.max(2, 28 * 0.82);
  assert.ok(points.every((point) => Math.abs(baseLine - point.y - height) < 1e-9));

  const loud = wavePoints([1], 127, 2);
  assert.equal(loud.points[0].y, 2 - 3 - 2, "the amplitude is at least 2 px");
});

test("the envelope path rises from the base line and returns to it", () => {
  const calls = [];
  const context = new Proxy({}, {
    get: (target, name) => (name in target ? target[name] : (...args) => calls.push([name, ...args])),
    set: (target, name, value) => ((target[name] = value), true),
  });
  traceWave(context, wavePoints(new Array(128).fill(0.5), 127, 28));
  assert.deepEqual(calls[1], ["moveTo", 0, 25]);
  assert.equal(calls[2][0], "lineTo");
  assert.equal(calls.filter(([name]) => name === "quadraticCurveTo").length, 128);
  assert.deepEqual(calls.at(-3), ["lineTo", 127, 25]);
  assert.deepEqual(calls.slice(-2).map(([name]) => name), ["closePath", "fill"]);
  assert.equal(context.fillStyle, "rgba(161, 161, 170, 0.45)");
});

test("the canvas is sized in device pixels, never below 1", () => {
  assert.deepEqual(canvasPixelSize(300.7, 28, 2), { width: 601, height: 56 });
  assert.deepEqual(canvasPixelSize(0, 0, 1), { width: 1, height: 1 });
});

test("the rows go slim while a rendered sentence list shows fewer than three sentences, a list squeezed to 0 px included", () => {
  // [rendered, list height, sentence height, slim rows]
  const cases = [
    [true, 0, 30, true],
    [true, 45, 30, true],
    [true, 89.9, 30, true],
    [true, 90, 30, false],
    [true, 400, 30, false],
    // Not rendered: another screen or listening mode shows.
    [false, 0, 30, false],
    // No sentence yet, so no height to keep three of.
    [true, 0, 0, false],
  ];
  for (const [rendered, available, sentenceHeight, slim] of cases) {
    assert.equal(wantsCompactRows(rendered, available, sentenceHeight), slim, `${rendered} ${available} ${sentenceHeight}`);
  }
});
