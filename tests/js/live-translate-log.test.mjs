import assert from "node:assert/strict";
import { test } from "node:test";
import { HISTORY_LIMIT, LiveHistory } from "../../web/src/live-translate/history.js";
import { createHistorySaver } from "../../web/src/live-translate/history-store.js";
import {
  copyAllText,
  exportFileName,
  srtExport,
  srtTime,
  txtExport,
} from "../../web/src/live-translate/export-format.js";
import { LIVE_TRANSLATE_FONT_LIMITS as FONT_LIMITS, stepFontSize } from "../../web/src/live-translate/font-size.js";
import { isToggleShortcut, statusView } from "../../web/src/live-translate/status-rules.js";

const seg = (id, fields = {}) => ({ id, origin: null, source: null, translation: null, isFinal: false, ...fields });

test("segments merge into one line per id by finality", () => {
  // [events as [segment, now]], expected line after the last one
  const cases = [
    ["interims then final text keep one line and move endAt",
      [[seg(1, { origin: "audio", source: "Hello" }), 100], [seg(1, { origin: "audio", source: "Hello there.", isFinal: true }), 250]],
      { id: 1, origin: "audio", en: "Hello there.", ja: "", done: false, at: 100, endAt: 250 }],
    ["a final text event does not finish the translation",
      [[seg(2, { origin: "youtube", source: "Yes.", isFinal: true }), 10]],
      { id: 2, origin: "youtube", en: "Yes.", ja: "", done: false, at: 10, endAt: 10 }],
    ["isFinal with a null translation does not finish; a later final translation does; later ones are ignored",
      [[seg(3, { origin: "audio", source: "Go." }), 0], [seg(3, { isFinal: true }), 5], [seg(3, { translation: "行け", isFinal: false }), 6],
       [seg(3, { translation: "行け。", isFinal: true }), 7], [seg(3, { translation: "遅い訳", isFinal: true }), 8], [seg(3, { translation: "途中", isFinal: false }), 9]],
      { id: 3, origin: "audio", en: "Go.", ja: "行け。", done: true, at: 0, endAt: 0 }],
    ["a null source keeps the English and endAt",
      [[seg(4, { origin: "audio", source: "Hi" }), 1], [seg(4, { translation: "やあ" }), 50]],
      { id: 4, origin: "audio", en: "Hi", ja: "やあ", done: false, at: 1, endAt: 1 }],
    ["a translation arriving first makes an audio line",
      [[seg(5, { translation: "訳" }), 3]],
      { id: 5, origin: "audio", en: "", ja: "訳", done: false, at: 3, endAt: 3 }],
    ["a failed final finishes the line as failed, not as an empty finished one",
      [[seg(6, { origin: "audio", source: "Fail." , isFinal: true }), 0], [seg(6, { translation: "", isFinal: true, translationFailed: true }), 4],
       [seg(6, { translation: "late", isFinal: true }), 5]],
      { id: 6, origin: "audio", en: "Fail.", ja: "", done: true, failed: true, at: 0, endAt: 0 }],
  ];
  for (const [name, events, expected] of cases) {
    const history = new LiveHistory();
    let isNew = [];
    for (const [segment, now] of events) isNew.push(history.merge(segment, now).isNew);
    assert.deepEqual(history.get(expected.id), expected, name);
    assert.equal(history.size, 1, name);
    assert.deepEqual(isNew, events.map((_, index) => index === 0), name);
  }
});

test("the 2001st line drops the oldest one, in storage too", () => {
  const history = new LiveHistory();
  for (let id = 1; id <= HISTORY_LIMIT; id += 1) assert.deepEqual(history.merge(seg(id, { source: "x" }), id).removed, []);
  // Updating an existing line never trims.
  assert.deepEqual(history.merge(seg(1, { translation: "訳" }), 0).removed, []);
  const { removed, isNew } = history.merge(seg(5000, { source: "new" }), 9);
  assert.equal(isNew, true);
  assert.deepEqual(removed, [1]);
  assert.equal(history.size, HISTORY_LIMIT);
  const stored = JSON.parse(history.serialize());
  assert.equal(stored.length, HISTORY_LIMIT);
  assert.equal(stored[0].id, 2);
  assert.equal(stored.at(-1).id, 5000);
});

test("stored history survives a reload; unreadable storage gives an empty log", () => {
  const history = new LiveHistory();
  history.merge(seg(7, { origin: "youtube", source: "a" }), 1);
  history.merge(seg(7, { translation: "", isFinal: true, translationFailed: true }), 2);
  history.merge(seg(8, { source: "b" }), 3);
  const reloaded = LiveHistory.parse(history.serialize());
  assert.deepEqual(reloaded.values(), history.values());

  for (const text of [null, "not json", "{}", '"text"', "null"]) assert.equal(LiveHistory.parse(text).size, 0, String(text));
  const mixed = LiveHistory.parse(JSON.stringify([{ id: "9" }, null, 3, { id: 4, en: 5, at: "x" }, { id: 6, origin: "other" }]));
  assert.deepEqual(mixed.values(), [
    { id: 4, origin: "audio", en: "", ja: "", done: false, at: 0, endAt: 0 },
    { id: 6, origin: "audio", en: "", ja: "", done: false, at: 0, endAt: 0 },
  ]);
  const long = JSON.stringify(Array.from({ length: 2005 }, (_, index) => ({ id: index })));
  const trimmed = LiveHistory.parse(long);
  assert.equal(trimmed.size, HISTORY_LIMIT);
  assert.equal(trimmed.values()[0].id, 5);
});

function fakeTimers() {
  let now = 0;
  const pending = new Map();
  let next = 1;
  return {
    setTimeout(run, delay) { pending.set(next, { run, at: now + delay }); return next++; },
    clearTimeout(id) { pending.delete(id); },
    advance(ms) {
      now += ms;
      for (const [id, timer] of [...pending]) {
        if (timer.at <= now) { pending.delete(id); timer.run(); }
      }
    },
  };
}

test("the history is written once per 600 ms of quiet and a full quota is reported once", () => {
  const timers = fakeTimers();
  let writes = 0;
  let failing = false;
  let reports = 0;
  const saver = createHistorySaver({
    write: () => {
      if (failing) throw Object.assign(new Error("full"), { name: "QuotaExceededError" });
      writes += 1;
    },
    onQuotaFull: () => { reports += 1; },
    timers,
  });
  for (let step = 0; step < 10; step += 1) { saver.schedule(); timers.advance(500); }
  assert.equal(writes, 0);
  timers.advance(100);
  assert.equal(writes, 1);
  failing = true;
  for (let step = 0; step < 3; step += 1) { saver.schedule(); timers.advance(600); }
  assert.equal(reports, 1);
  failing = false;
  saver.schedule(); timers.advance(600);
  assert.equal(writes, 2);
  failing = true;
  saver.schedule(); timers.advance(600);
  assert.equal(reports, 2, "a success rearms the report");

  // Leaving the page writes what is pending, once, and nothing when nothing is.
  failing = false;
  saver.schedule(); timers.advance(300);
  saver.flush();
  assert.equal(writes, 3);
  timers.advance(600);
  saver.flush();
  assert.equal(writes, 3);
});

const line = (id, at, fields = {}) => ({ id, origin: "audio", en: "", ja: "", done: true, at, endAt: at, ...fields });

test("SRT cues: 1.5 s tail, cut at the next cue, at most 10 s, at least 0.8 s, from 00:00:00,000", () => {
  const entries = [
    line(1, 100000, { ja: "一", en: "one", endAt: 100000 }),
    line(2, 110000, { ja: "二", en: "two", endAt: 130000 }),
    line(3, 125000, { ja: "", en: "pending", done: false }),
    line(4, 125500, { ja: "   ", en: "blank" }),
    line(5, 130000, { ja: "三", endAt: 130100 }),
    line(6, 130300, { ja: "四" }),
  ];
  assert.equal(
    srtExport(entries, false),
    [
      "1\n00:00:00,000 --> 00:00:01,500\n一\n",
      "2\n00:00:10,000 --> 00:00:20,000\n二\n",
      "3\n00:00:30,000 --> 00:00:30,800\n三\n",
      "4\n00:00:30,300 --> 00:00:31,800\n四\n",
    ].join("\n"),
  );
  assert.equal(srtExport(entries.slice(0, 1), true), "1\n00:00:00,000 --> 00:00:01,500\n一\none\n");
  assert.equal(srtExport([line(1, 0, { ja: "", en: "only pending", done: false })], true), "");
  // An endAt before at counts as at.
  assert.equal(srtExport([line(1, 5000, { ja: "x", endAt: 1000 })], false), "1\n00:00:00,000 --> 00:00:01,500\nx\n");
});

test("SRT times are rounded, never negative and keep growing hours", () => {
  const cases = [[0, "00:00:00,000"], [-40, "00:00:00,000"], [1234.5, "00:00:01,235"], [3599999.6, "01:00:00,000"],
    [100 * 3600000 + 61001, "100:01:01,001"]];
  for (const [ms, expected] of cases) assert.equal(srtTime(ms), expected, String(ms));
});

test("TXT export, copy-all and line texts with and without sources", () => {
  const entries = [
    line(1, 0, { ja: "こんにちは", en: "Hello" }),
    line(2, 1, { ja: "", en: "  ", done: false }),
    line(3, 2, { ja: "", en: "Pending", done: false }),
    line(4, 3, { ja: "訳だけ" }),
  ];
  const time = (ms) => `t${ms}`;
  assert.equal(txtExport(entries, true, time),
    "[t0] こんにちは\nHello\n\n[t2] \nPending\n\n[t3] 訳だけ\n\ntranslated by PLaMo\n");
  assert.equal(txtExport(entries, false, time), "[t0] こんにちは\n\n[t2] \n\n[t3] 訳だけ\n\ntranslated by PLaMo\n");
  assert.equal(copyAllText(entries, true), "こんにちは\nHello\n\n\nPending\n\n訳だけ");
  assert.equal(copyAllText(entries, false), "こんにちは\n\n\n\n訳だけ");
  assert.equal(exportFileName(new Date(2026, 0, 5, 7, 9), "srt"), "live-translation-20260105-0709.srt");
});

test("font sizes step by 2 px inside each page's limits", () => {
  const subtitle = { min: 16, max: 64 };
  const cases = [
    [20, -1, FONT_LIMITS, 18], [14, -1, FONT_LIMITS, 14], [15, -1, FONT_LIMITS, 14], [40, 1, FONT_LIMITS, 40],
    [39, 1, FONT_LIMITS, 40], [100, -1, subtitle, 98], [100, 1, subtitle, 64], [16, -1, subtitle, 16], [62, 1, subtitle, 64],
  ];
  for (const [font, direction, limits, expected] of cases) {
    assert.equal(stepFontSize(font, direction, limits), expected, `${font} ${direction}`);
  }
});

test("status phases and the Ctrl+Alt+L shortcut", () => {
  assert.deepEqual(statusView("listening"), { live: true, dotClass: "is-listening", toggleKey: "■ 止める", showSettingsNote: true, errorInFooter: false });
  assert.equal(statusView("starting").live, true);
  assert.deepEqual(statusView("error"), { live: false, dotClass: "is-error", toggleKey: "● 聞く", showSettingsNote: false, errorInFooter: true });
  assert.equal(statusView("stopped").live, false);
  const key = (key, fields = {}) => ({ key, ctrlKey: true, altKey: true, metaKey: false, shiftKey: false, ...fields });
  const cases = [
    ["Ctrl+Alt+l", key("l"), true],
    ["Ctrl+Alt+Shift+L", key("L", { shiftKey: true }), true],
    ["with Meta held too", key("l", { metaKey: true }), true],
    ["without Alt", key("l", { altKey: false }), false],
    ["without Ctrl", key("l", { ctrlKey: false }), false],
    ["another letter", key("k"), false],
  ];
  for (const [name, event, toggles] of cases) assert.equal(isToggleShortcut(event), toggles, name);
});
