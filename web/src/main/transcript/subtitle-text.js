// The subtitle texts of the transcript companions: a lenient reader of SRT
// and WebVTT that keeps Japanese lines apart from the others, and the SRT
// writer of X.srt. The reader takes any text (files from disk are not
// trusted) and never fails: a block it cannot use is skipped. Its scans are
// linear, so a hostile line cannot stall the page.

const JAPANESE = /[\u3040-\u30FF\u3400-\u9FFF\uFF66-\uFF9F]/;
const SPACE = /\s/;
const DIGIT = /[0-9]/;
const END_TIME = /(?:([0-9]+):)?([0-9]{1,2}):([0-9]{2})[,.]([0-9]{1,3})/y;
// The usual timing line, which starts with its start time; anchored, so it
// costs one pass at most.
const LEADING_TIMING =
  /^(?:([0-9]+):)?([0-9]{1,2}):([0-9]{2})[,.]([0-9]{1,3})\s*-->\s*(?:([0-9]+):)?([0-9]{1,2}):([0-9]{2})[,.]([0-9]{1,3})/;
const SEPARATOR_LINE = /^[ \t]*$/;
const MARKUP = /[<{&]/;
const RUNS_OF_SPACE = /\s{2,}|[^\S ]/;

const isDigit = (char) => char !== undefined && DIGIT.test(char);
const isSpace = (char) => char === " " || (char !== undefined && SPACE.test(char));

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
  while (i >= 0 && isSpace(line[i])) i -= 1;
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
  while (i < line.length && isSpace(line[i])) i += 1;
  END_TIME.lastIndex = i;
  const match = END_TIME.exec(line);
  return match ? timeOf(match[1], match[2], match[3], match[4]) : null;
}

// {start, end} of the first "start --> end" anywhere in the line, or null.
export function parseTiming(line) {
  const leading = LEADING_TIMING.exec(line);
  if (leading) {
    return { start: timeOf(leading[1], leading[2], leading[3], leading[4]), end: timeOf(leading[5], leading[6], leading[7], leading[8]) };
  }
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
  if (!MARKUP.test(line)) return line;
  return removeRuns(removeRuns(line, "<", ">"), "{\\", "}").replaceAll("&nbsp;", " ").trim();
}

// One block's cue: its trimmed, non-empty lines.
function cueOf(lines, segments, ja) {
  let timingAt = 0;
  while (timingAt < lines.length && !lines[timingAt].includes("-->")) timingAt += 1;
  if (timingAt === lines.length) return;
  const timing = parseTiming(lines[timingAt]);
  if (!timing || !Number.isFinite(timing.start) || !Number.isFinite(timing.end) || !(timing.end > timing.start)) return;
  const english = [];
  const japanese = [];
  for (let i = timingAt + 1; i < lines.length; i += 1) {
    const line = cleanLine(lines[i]);
    if (line === "") continue;
    (JAPANESE.test(line) ? japanese : english).push(line);
  }
  let text = (english.length > 0 ? english : japanese).join(" ");
  if (text === "") return;
  if (RUNS_OF_SPACE.test(text)) text = text.replace(/\s+/g, " ");
  segments.push({ start: timing.start, end: timing.end, text });
  ja.push(english.length > 0 ? japanese.join(" ") : "");
}

// {segments: [{start, end, text}], ja: [line per segment] or null}. ja is
// present only when at least one cue had a Japanese line beside its English.
// Blocks end at lines of nothing but spaces and tabs.
export function parseSubtitleText(text) {
  let source = String(text ?? "");
  if (source.charCodeAt(0) === 0xfeff) source = source.slice(1);
  if (source.includes("\r")) source = source.replace(/\r\n?/g, "\n");
  const segments = [];
  const ja = [];
  let block = [];
  for (let at = 0; at <= source.length; ) {
    let end = source.indexOf("\n", at);
    if (end < 0) end = source.length;
    const line = source.slice(at, end);
    const trimmed = line.trim();
    if (trimmed !== "") {
      block.push(trimmed);
    } else if (block.length > 0 && SEPARATOR_LINE.test(line)) {
      cueOf(block, segments, ja);
      block = [];
    }
    at = end + 1;
  }
  if (block.length > 0) cueOf(block, segments, ja);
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
