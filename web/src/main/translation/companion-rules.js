// The Japanese companion X.ja.srt: its path beside the media file, the cues
// read from it and paired with the listed sentences, and the cues written
// from a translation.

// lecture.mp3 -> lecture.ja.srt; a name without an extension gets ".ja.srt".
export function japanese_companion_path(path) {
  return `${String(path).replace(/\.[^./\\]+$/, "")}.ja.srt`;
}

const TIMING = /(\d+):(\d+):(\d+)[,.](\d+)\s*-->\s*(\d+):(\d+):(\d+)[,.](\d+)/;

function seconds(hours, minutes, secs, millis) {
  return Number(hours) * 3600 + Number(minutes) * 60 + Number(secs) + Number(millis) / 1000;
}

// The cues {start, end, text} of an SRT text; blocks without a readable
// timing, without text or with an end not after the start give nothing.
export function parse_srt_cues(text) {
  const cleaned = String(text ?? "").replace(/^\uFEFF/, "").replace(/\r/g, "");
  const cues = [];
  for (const block of cleaned.split(/\n{2,}/)) {
    const lines = block.split("\n").map((line) => line.trim()).filter((line) => line !== "");
    const at = lines.findIndex((line) => line.includes("-->"));
    if (at < 0) continue;
    const timing = TIMING.exec(lines[at]);
    if (!timing) continue;
    const start = seconds(timing[1], timing[2], timing[3], timing[4]);
    const end = seconds(timing[5], timing[6], timing[7], timing[8]);
    const cueText = lines.slice(at + 1).join("\n").trim();
    if (cueText !== "" && end > start) cues.push({ start, end, text: cueText });
  }
  return cues;
}

// 0.05 s in microseconds: times are compared in whole microseconds, so that
// 2.05 − 2 counts as 0.05 and not as the 0.0499… of binary fractions.
const PAIRING_LIMIT_US = 50_000;

// For each sentence, the text of the first cue that starts less than 0.05 s
// away from it, else the empty string.
export function pair_cues_with_sentences(cues, sentences) {
  return sentences.map((sentence) => {
    const cue = cues.find((c) => Math.round(Math.abs(c.start - sentence.start) * 1e6) < PAIRING_LIMIT_US);
    return cue ? cue.text : "";
  });
}

// The cues of X.ja.srt: the sentences whose Japanese line (position i of
// the answer, empty where the answer is shorter) is not blank.
export function japanese_cues(sentences, lines) {
  const cues = [];
  sentences.forEach((sentence, i) => {
    const text = String(lines[i] ?? "");
    if (text.trim() !== "") cues.push({ start: sentence.start, end: sentence.end, text });
  });
  return cues;
}
