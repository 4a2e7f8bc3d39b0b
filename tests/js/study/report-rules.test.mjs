import assert from "node:assert/strict";
import { test } from "node:test";
import {
  csvText,
  googleCalendarUrl,
  icsFold,
  icsText,
  outlookCalendarUrl,
  studyDaySummary,
  studyLogRows,
  tsvText,
} from "../../../web/src/main/study/report-rules.js";

const t = (key, ...values) => key.replace(/\{(\d+)\}/g, (all, n) => (n < values.length ? String(values[n]) : all));

const NOW = Date.UTC(2025, 0, 31, 9, 15, 0);
const files = (n) => Array.from({ length: n }, (_, i) => ({ path: null, name: `f${i}.mp3`, folder: i === 0 ? "" : "Eng" }));

test("today's summary lists 40 files and counts the rest", () => {
  assert.equal(studyDaySummary({ "2025-01-31": 0.6 }, {}, "2025-01-31", NOW, t), null);
  const summary = studyDaySummary({ "2025-01-31": 723.9 }, { "2025-01-31": files(45) }, "2025-01-31", NOW, t);
  assert.equal(summary.title, "リスニング（12m 3s）");
  const lines = summary.description.split("\n");
  assert.deepEqual(lines.slice(0, 5), ["今日の累計学習時間: 12m 3s", "", "学習したファイル:", "- f0.mp3", "- Eng/f1.mp3"]);
  assert.equal(lines.length, 3 + 40 + 1);
  assert.equal(lines.at(-1), "…ほか 5 件");
  assert.deepEqual([summary.start, summary.end], [NOW - 723_000, NOW]);
  const none = studyDaySummary({ "2025-01-31": 5 }, {}, "2025-01-31", NOW, t);
  assert.equal(none.description, "今日の累計学習時間: 5s\n\n学習したファイル:\n（ファイル記録なし）");
});

test("the log's CSV and tab-separated texts for fixed records", () => {
  const seconds = { "2025-01-02": 59, "2025-01-01": 750, "2025-01-03": 0.4, "2025-01-04": 720 };
  const stored = { "2025-01-01": [{ path: null, name: 'a, "b".mp3', folder: "" }, { path: null, name: "c\td.mp3", folder: "x" }] };
  const rows = studyLogRows(seconds, stored, t);
  assert.equal(
    csvText(rows),
    "日付,学習時間（分）,学習時間,ファイル数,学習したファイル\n" +
      '2025-01-01,12.5,12m 30s,2,"a, ""b"".mp3 / x/c\td.mp3"\n' +
      "2025-01-02,1,59s,0,\n" +
      "2025-01-04,12,12m 0s,0,\n",
  );
  assert.equal(
    tsvText(rows).split("\n")[1],
    '2025-01-01\t12.5\t12m 30s\t2\ta, "b".mp3 / x/c d.mp3',
  );
  assert.ok(!tsvText(rows).endsWith("\n"));
  assert.deepEqual(studyLogRows({ "2025-01-03": 0.4 }, {}, t), []);
});

test("log cells a spreadsheet would run as formulas get a leading apostrophe in both texts", () => {
  const named = (name) => studyLogRows({ "2025-01-01": 60 }, { "2025-01-01": [{ path: null, name, folder: "" }] }, t);
  const cases = [
    // [file name, CSV cell, tab-separated cell]
    ["=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\"", "'=HYPERLINK(\"http://x\")"],
    ["+1+2.mp3", "'+1+2.mp3", "'+1+2.mp3"],
    ["-2+3.mp3", "'-2+3.mp3", "'-2+3.mp3"],
    ["@SUM(A1).mp3", "'@SUM(A1).mp3", "'@SUM(A1).mp3"],
    ["=1,2.mp3", "\"'=1,2.mp3\"", "'=1,2.mp3"],
    ["\t=1.mp3", "'\t=1.mp3", " =1.mp3"],
    ["a=b-c.mp3", "a=b-c.mp3", "a=b-c.mp3"],
    ["'=x.mp3", "'=x.mp3", "'=x.mp3"],
  ];
  for (const [name, csvCell, tsvCell] of cases) {
    const rows = named(name);
    assert.equal(csvText(rows).split("\n")[1], `2025-01-01,1,1m 0s,1,${csvCell}`, name);
    assert.equal(tsvText(rows).split("\n")[1], `2025-01-01\t1\t1m 0s\t1\t${tsvCell}`, name);
  }
});

test("ICS lines fold at 75 octets and never inside a character", () => {
  const ascii = "DESCRIPTION:" + "x".repeat(188);
  assert.deepEqual(icsFold(ascii).split("\r\n").map((line) => line.length), [75, 75, 52]);
  const japanese = "SUMMARY:" + "あ".repeat(60);
  const lines = icsFold(japanese).split("\r\n");
  const encoder = new TextEncoder();
  for (const line of lines) assert.ok(encoder.encode(line).length <= 75);
  assert.equal(lines[0], "SUMMARY:" + "あ".repeat(22)); // 8 + 66 octets; a 23rd would make 77
  assert.equal(lines.map((line, i) => (i === 0 ? line : line.slice(1))).join(""), japanese);
  assert.ok(lines.slice(1).every((line) => line.startsWith(" ")));
});

test("the ICS text for a fixed record, escaped and folded", () => {
  const summary = { title: "リスニング（1m 0s）", description: "a,b;c\\d\nline", start: NOW - 60_000, end: NOW };
  assert.equal(
    icsText(summary, NOW),
    [
      "BEGIN:VCALENDAR",
      "VERSION:2.0",
      "PRODID:-//Ardevo//Study//JA",
      "CALSCALE:GREGORIAN",
      "METHOD:PUBLISH",
      "BEGIN:VEVENT",
      `UID:study-${NOW}@ardevo`,
      "DTSTAMP:20250131T091500Z",
      "DTSTART:20250131T091400Z",
      "DTEND:20250131T091500Z",
      "SUMMARY:リスニング（1m 0s）",
      "DESCRIPTION:a\\,b\\;c\\\\d\\nline",
      "END:VEVENT",
      "END:VCALENDAR",
      "",
    ].join("\r\n"),
  );
});

test("calendar page addresses carry the form-encoded event", () => {
  const summary = { title: "リスニング（1m 0s）", description: "a & b\nc", start: NOW - 60_000, end: NOW };
  const google = new URL(googleCalendarUrl(summary));
  assert.equal(google.pathname, "/calendar/render");
  assert.deepEqual(Object.fromEntries(google.searchParams), {
    action: "TEMPLATE",
    text: summary.title,
    dates: "20250131T091400Z/20250131T091500Z",
    details: "a & b\nc",
  });
  const outlook = new URL(outlookCalendarUrl(summary));
  assert.equal(outlook.pathname, "/calendar/0/action/compose");
  assert.deepEqual(Object.fromEntries(outlook.searchParams), {
    subject: summary.title,
    body: "a & b\nc",
    startdt: "2025-01-31T09:14:00.000Z",
    enddt: "2025-01-31T09:15:00.000Z",
    allday: "false",
  });
});
