import assert from "node:assert/strict";
import { test } from "node:test";
import { formatBytes, formatClock } from "../../../web/src/main/browser/format.js";
import { alignCueTexts, parseSrtCues } from "../../../web/src/main/browser/srt-cues.js";
import { companionPath, jaCompanionPath } from "../../../web/src/main/browser/companion-paths.js";

test("formatBytes writes sizes with one decimal below 10 and none above", () => {
  const cases = [
    [0, "0B"],
    [512, "512B"],
    [1023, "1023B"],
    [1023.6, "1024B"],
    [1024, "1KB"],
    [1536, "1.5KB"],
    [10 * 1024 - 1, "10KB"],
    [10 * 1024, "10KB"],
    [12 * 1024 ** 2, "12MB"],
    [1.25 * 1024 ** 3, "1.3GB"],
    [9.96 * 1024 ** 3, "10GB"],
    [3 * 1024 ** 4, "3TB"],
    [5000 * 1024 ** 4, "5000TB"],
    [-1, ""],
    [Number.NaN, ""],
    [Infinity, ""],
    [null, ""],
    ["100", ""],
  ];
  for (const [bytes, text] of cases) assert.equal(formatBytes(bytes), text, `formatBytes(${bytes})`);
});

test("formatClock writes minutes below an hour and hours from one on", () => {
  const cases = [[0, "0:00"], [5.9, "0:05"], [125, "2:05"], [3599, "59:59"], [3725, "1:02:05"], [-1, "0:00"], [NaN, "0:00"], [undefined, "0:00"]];
  for (const [seconds, text] of cases) assert.equal(formatClock(seconds), text, `formatClock(${seconds})`);
});

test("parseSrtCues reads CRLF files with a byte-order mark", () => {
  const text = "\uFEFF1\r\n00:00:01,000 --> 00:00:02,500\r\nHello\r\nthere\r\n\r\n2\r\n00:00:03.200 --> 00:00:04,000\r\nBye\r\n";
  assert.deepEqual(parseSrtCues(text), [
    { start: 1, end: 2.5, text: "Hello\nthere" },
    { start: 3.2, end: 4, text: "Bye" },
  ]);
});

test("parseSrtCues keeps cues without numbers and overlapping cues, and skips garbage", () => {
  const text = [
    "00:00:01,000-->00:00:05,000\nfirst without number",
    "7\n00:00:02,000 --> 00:00:03,000\noverlaps the first",
    "just some words\nwith no timing",
    "8\n00:00:x,000 --> 00:00:09,000\nbad timing",
    "9\n00:00:09,000 --> 00:00:08,000\nends before it starts",
    "10\n00:00:10,000 --> 00:00:11,000\n   \n",
    "11\n0:0:12,5 --> 0:0:13,5\nshort fields: ,5 is five milliseconds",
    "12\n01:00:00,000 --> 01:00:01,000\nan hour in",
  ].join("\n\n\n");
  assert.deepEqual(parseSrtCues(text), [
    { start: 1, end: 5, text: "first without number" },
    { start: 2, end: 3, text: "overlaps the first" },
    { start: 12.005, end: 13.005, text: "short fields: ,5 is five milliseconds" },
    { start: 3600, end: 3601, text: "an hour in" },
  ]);
});

test("parseSrtCues never fails on empty or odd input", () => {
  for (const input of ["", "\n\n\n", null, undefined, "-->", "\uFEFF"]) assert.deepEqual(parseSrtCues(input), []);
});

test("parseSrtCues reads or skips timing lines with long runs of digits", () => {
  const run = "7".repeat(80_000);
  const text = [
    `1\n${run} --> 00:00:02,000\nno start time`,
    `2\n1:${run} --> 0:0:3,0\nminutes without seconds`,
    `3\n00:00:01,000 --> 00:00:02,000 ${run}\ndigits after the timing`,
    `4\n${"0".repeat(80_000)}1:00:00,000 --> 01:00:01,000\nan hour written long`,
    `5\nnote ${run} 00:00:04,000 --> 00:00:05,000\nafter other digits`,
  ].join("\n\n");
  assert.deepEqual(parseSrtCues(text), [
    { start: 1, end: 2, text: "digits after the timing" },
    { start: 3600, end: 3601, text: "an hour written long" },
    { start: 4, end: 5, text: "after other digits" },
  ]);
});

test("Japanese cues align to transcript lines within 0.05 s", () => {
  const cues = [{ start: 1.0, end: 2, text: "一" }, { start: 2.04, end: 3, text: "二" }, { start: 3.06, end: 4, text: "三" }];
  assert.deepEqual(alignCueTexts([1.01, 2.0, 3.0, 9], cues), ["一", "二", "", ""]);
  // Exactly 0.05 s away does not pair, whatever the binary fractions say.
  const apart = [{ start: 2.05, end: 3, text: "遅い" }, { start: 0.95, end: 1, text: "早い" }];
  assert.deepEqual(alignCueTexts([2, 1, 2.0100001], apart), ["", "", "遅い"]);
});

test("companion paths replace only the last extension of the file name", () => {
  const cases = [
    ["/m/lesson 01.mp3", "txt", "/m/lesson 01.txt", "/m/lesson 01.ja.srt"],
    ["/m/movie.final.mp4", "srt", "/m/movie.final.srt", "/m/movie.final.ja.srt"],
    ["/m/noext", "txt", "/m/noext.txt", "/m/noext.ja.srt"],
    ["/my.folder/clip", "srt", "/my.folder/clip.srt", "/my.folder/clip.ja.srt"],
    ["C:\\my.folder\\clip", "txt", "C:\\my.folder\\clip.txt", "C:\\my.folder\\clip.ja.srt"],
    ["/m/trailing.", "txt", "/m/trailing..txt", "/m/trailing..ja.srt"],
  ];
  for (const [path, ext, companion, ja] of cases) {
    assert.equal(companionPath(path, ext), companion);
    assert.equal(jaCompanionPath(path), ja);
  }
});
