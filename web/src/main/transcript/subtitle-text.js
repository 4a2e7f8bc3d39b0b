// The subtitle texts of the transcript companions: a lenient reader of SRT
// and WebVTT that keeps Japanese lines apart from the others, and the SRT
// writer of X.srt. The reader takes any text (files from disk are not
// trusted) and never fails: a block it cannot use is skipped. Its scans are
// linear, so a hostile line cannot stall the page.

const JAPANESE = /[\u3040-\u30FF\u3400-\u9FFF\uFF66-\uFF9F]/;
const SPACE = /\s/;
const DIGIT = /[0-9]/;
const END_TIME = /(?:([0-9]+):)?([0-9]{1,2}):([0-9]{2})[,.]([0-9]{1,3})/y;

const isDigit = (char) => char !== undefined && DIGIT.test(char);

// Seconds of a time; the fraction counts as milliseconds after padding on the
// right ("5" is 500 ms, "05" is 50 ms).
function timeOf(hours, minutes, seconds, fraction) {
  return (
    Number(hours ?? 0) * 3600 + Number(minutes) * 60 + Number(seconds) + Number(fraction.padEnd(3, "0")) / 1000
  );
}

// The start time that ends right before the arrow at `arrow` (white space
// between allowed), read backwards, or null.
function startBefore(line, arrow) {
  let i = arrow - 1;
  while (i >= 0 && SPACE.test(line[i])) i -= 1;
  const fractionEnd = i + 1;
  while (i >= 0 && isDigit(line[i]) && fractionEnd - i <= 3) i -= 1;
  const fraction = line.slice(i + 1, fractionEnd);
  if (fraction === "" || (line[i] !== "," && line[i] !== ".")) return null;
  if (!isDigit(line[i - 1]) || !isDigit(line[i - 2]) || line[i - 3] !== ":") return null;
  const seconds = line.slice(i - 2, i);
  i -= 4;
  const minutesEnd = i + 1;
  while (i >= 0 && isDigit(line[i]) && minutesEnd - i <= 2) i -= 1;
  const minutes = line.slice(i + 1, minutesEnd);
  if (minutes === "") return null;
  let hours = null;
  if (line[i] === ":" && isDigit(line[i - 1])) {
    const hoursEnd = i;
    i -= 1;
    while (i >= 0 && isDigit(line[i])) i -= 1;
    hours = line.slice(i + 1, hoursEnd);
  }
  return timeOf(hours, minutes, seconds, fraction);
}

function endAfter(line, arrow) {
  let i = arrow + 3;
  while (i < line.length && SPACE.test(line[i])) i += 1;
  END_TIME.lastIndex = i;
  const match = END_TIME.exec(line);
  return match ? timeOf(match[1], match[2], match[3], match[4]) : null;
}

// {start, end} of the first "start --> end" in the line, or null.
export function parseTiming(line) {
  for (let arrow = line.indexOf("-->"); arrow >= 0; arrow = line.indexOf("-->", arrow + 1)) {
    const start = startBefore(line, arrow);
    if (start === null) continue;
    const end = endAfter(line, arrow);
    if (end === null) continue;
    return { start, end };
  }
  return null;
}

// Every run from `open` to the next `close`; an opening without a close
// further on stays as written.
function removeRuns(text, open, close) {
  let out = "";
  let at = 0;
  for (;;) {
    const from = text.indexOf(open, at);
    if (from < 0) break;
    const to = text.indexOf(close, from + open.length);
    if (to < 0) break;
    out += text.slice(at, from);
    at = to + close.length;
  }
  return out + text.slice(at);
}

function cleanLine(line) {
  return removeRuns(removeRuns(line, "<", ">"), "{\\", "}").replaceAll("&nbsp;", " ").trim();
}

function cueOf(block) {
  const lines = block
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line !== "");
  const timingAt = lines.findIndex((line) => line.includes("-->"));
  if (timingAt < 0) return null;
  const timing = parseTiming(lines[timingAt]);
  if (!timing || !Number.isFinite(timing.start) || !Number.isFinite(timing.end)) return null;
  const english = [];
  const japanese = [];
  for (const line of lines.slice(timingAt + 1).map(cleanLine)) {
    if (line === "") continue;
    (JAPANESE.test(line) ? japanese : english).push(line);
  }
  const text = (english.length > 0 ? english : japanese).join(" ").replace(/\s+/g, " ");
  if (text === "" || !(timing.end > timing.start)) return null;
  return { segment: { start: timing.start, end: timing.end, text }, ja: english.length > 0 ? japanese.join(" ") : "" };
}

// {segments: [{start, end, text}], ja: [line per segment] or null}. ja is
// present only when at least one cue had a Japanese line beside its English.
export function parseSubtitleText(text) {
  const source = String(text ?? "")
    .replace(/^\uFEFF/, "")
    .replace(/\r\n?/g, "\n");
  const segments = [];
  const ja = [];
  for (const block of source.split(/\n[ \t]*\n/)) {
    const cue = cueOf(block);
    if (!cue) continue;
    segments.push(cue.segment);
    ja.push(cue.ja);
  }
  return { segments, ja: ja.some((line) => line !== "") ? ja : null };
}

const pad = (value, width) => String(value).padStart(width, "0");

// hh:mm:ss,mmm from the nearest whole millisecond (never below zero).
export function srtTime(seconds) {
  const rounded = Math.round(Number(seconds) * 1000);
  const total = Number.isFinite(rounded) ? Math.max(0, rounded) : 0;
  const millis = total % 1000;
  const secs = Math.floor(total / 1000);
  return `${pad(Math.floor(secs / 3600), 2)}:${pad(Math.floor(secs / 60) % 60, 2)}:${pad(secs % 60, 2)},${pad(millis, 3)}`;
}

// SRT text of segments in their order, cues numbered from 1, each followed
// by a blank line except the last; "" for none.
export function buildSrtText(segments) {
  if (!segments || segments.length === 0) return "";
  return `${segments
    .map((segment, i) => `${i + 1}\n${srtTime(segment.start)} --> ${srtTime(segment.end)}\n${segment.text}\n`)
    .join("\n")}`;
}
