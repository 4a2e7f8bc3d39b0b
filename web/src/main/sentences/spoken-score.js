// Word-by-word comparison of what the learner wrote or said with a
// transcript sentence, and the length of the spoken part of a take.
import { wordList } from "../transcript/words.js";

const NUMBER_WORDS = [
  "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten",
  "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen", "twenty",
];

const EXPANSIONS = new Map([
  ["can't", "can not"],
  ["cannot", "can not"],
  ["won't", "will not"],
  ["shan't", "shall not"],
  ["ain't", "is not"],
  ["i'm", "i am"],
  ["let's", "let us"],
  ["gonna", "going to"],
  ["wanna", "want to"],
  ["gotta", "got to"],
  ["gimme", "give me"],
  ["lemme", "let me"],
  ["kinda", "kind of"],
  ["sorta", "sort of"],
  ["outta", "out of"],
  ["dunno", "do not know"],
  ["'cause", "because"],
  ["cause", "because"],
  ["ok", "okay"],
]);

const ENDINGS = [
  ["n't", " not"],
  ["'re", " are"],
  ["'ve", " have"],
  ["'ll", " will"],
  ["'d", " would"],
  ["'s", " is"],
];

const parts = (text) => text.replaceAll("'", "").split(" ").filter((part) => part !== "");

// The comparable parts of one word: lower case, small numbers spelled out,
// contractions and spoken forms expanded.
export function normalizeSpokenWord(word) {
  const lower = String(word).toLowerCase().replaceAll("\u2019", "'");
  if (/^[0-9]+$/.test(lower) && Number(lower) <= 20) return [NUMBER_WORDS[Number(lower)]];
  if (EXPANSIONS.has(lower)) return EXPANSIONS.get(lower).split(" ");
  const ending = ENDINGS.find(([suffix]) => lower.endsWith(suffix));
  if (ending) return parts(lower.slice(0, -ending[0].length) + ending[1]);
  return parts(lower);
}

function expand(words) {
  return words.flatMap((word, index) => normalizeSpokenWord(word).map((part) => ({ part, index })));
}

// {score 0..100, words: [{text, ok}] per reference word, extra: the answer's
// unmatched words, recognized: the answer}.
export function scoreSpokenWords(reference, answer) {
  const referenceWords = wordList(reference);
  const answerWords = wordList(answer);
  const ref = expand(referenceWords);
  const ans = expand(answerWords);
  const columns = ans.length + 1;
  const table = new Uint32Array((ref.length + 1) * columns);
  const at = (i, j) => table[i * columns + j];
  for (let i = ref.length - 1; i >= 0; i -= 1) {
    for (let j = ans.length - 1; j >= 0; j -= 1) {
      table[i * columns + j] =
        ref[i].part === ans[j].part ? at(i + 1, j + 1) + 1 : Math.max(at(i + 1, j), at(i, j + 1));
    }
  }
  const refMatched = new Array(ref.length).fill(false);
  const ansMatched = new Array(ans.length).fill(false);
  let i = 0;
  let j = 0;
  while (i < ref.length && j < ans.length) {
    if (ref[i].part === ans[j].part) {
      refMatched[i] = true;
      ansMatched[j] = true;
      i += 1;
      j += 1;
    } else if (at(i + 1, j) >= at(i, j + 1)) {
      i += 1;
    } else {
      j += 1;
    }
  }
  const words = referenceWords.map((text, index) => {
    const own = ref.map((entry, k) => (entry.index === index ? refMatched[k] : null)).filter((m) => m !== null);
    return { text, ok: own.length > 0 && own.every(Boolean) };
  });
  const extraIndexes = new Set(ans.filter((entry, k) => !ansMatched[k]).map((entry) => entry.index));
  const extra = [...extraIndexes].sort((a, b) => a - b).map((index) => answerWords[index]);
  const ok = words.filter((word) => word.ok).length;
  const score = referenceWords.length === 0 ? 0 : Math.round((ok / referenceWords.length) * 100);
  return { score, words, extra, recognized: answer };
}

// Seconds from the first to the last 20 ms frame loud enough to be speech.
export function speechSpanSeconds(samples, rate = 16000) {
  const frame = Math.max(1, Math.round(rate * 0.02));
  const frames = Math.floor(samples.length / frame);
  if (frames === 0) return 0;
  const rms = new Float64Array(frames);
  let loudest = 0;
  for (let f = 0; f < frames; f += 1) {
    let sum = 0;
    for (let k = f * frame; k < (f + 1) * frame; k += 1) sum += samples[k] * samples[k];
    rms[f] = Math.sqrt(sum / frame);
    loudest = Math.max(loudest, rms[f]);
  }
  const threshold = Math.max(0.01, 0.12 * loudest);
  const first = rms.findIndex((value) => value >= threshold);
  if (first === -1) return 0;
  const last = rms.findLastIndex((value) => value >= threshold);
  return ((last - first + 1) * frame) / rate;
}
