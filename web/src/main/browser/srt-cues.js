// Cues of an SRT text: {start, end, text} with times in seconds. Blocks that
// carry no usable timing line or no text are skipped; the parser never fails.

// Found anywhere in the line. A match may only begin where a run of digits
// begins: the leftmost match always does, and trying every digit inside a long
// run again would take time quadratic in the run's length.
const TIMING =
  /(?<!\d)(\d+):(\d+):(\d+)[,.](\d+)\s*-->\s*(\d+):(\d+):(\d+)[,.](\d+)/;

// hours:minutes:seconds plus the digits after the comma read as milliseconds
// (",5" is 5 ms).
function seconds(hours, minutes, secs, millis) {
  return Number(hours) * 3600 + Number(minutes) * 60 + Number(secs) + Number(millis) / 1000;
}

function cueOf(block) {
  const lines = block
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line !== "");
  const timingAt = lines.findIndex((line) => line.includes("-->"));
  if (timingAt < 0) return null;
  const match = TIMING.exec(lines[timingAt]);
  if (!match) return null;
  const start = seconds(match[1], match[2], match[3], match[4]);
  const end = seconds(match[5], match[6], match[7], match[8]);
  const text = lines.slice(timingAt + 1).join("\n").trim();
  if (text === "" || !(end > start)) return null;
  return { start, end, text };
}

export function parseSrtCues(text) {
  const source = String(text ?? "").replace(/^\uFEFF/, "").replaceAll("\r", "");
  return source
    .split(/\n{2,}/)
    .map(cueOf)
    .filter((cue) => cue !== null);
}

// 0.05 s in microseconds: starts are compared in whole microseconds, so that
// 2.05 against 2 is 0.05 away and not the 0.0499… of binary fractions.
const ALIGN_LIMIT_US = 50_000;

// The text of the first cue whose start lies less than 0.05 s from each
// line's start, or "" for a line without one.
export function alignCueTexts(lineStarts, cues) {
  return lineStarts.map((start) => {
    const cue = cues.find((candidate) => Math.round(Math.abs(candidate.start - start) * 1e6) < ALIGN_LIMIT_US);
    return cue ? cue.text : "";
  });
}
