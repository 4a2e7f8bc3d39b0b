// What the sentence pages need of the transcript list beyond its exports:
// the open file's key, the list's section, the repeat marks of the rows, a
// count of transcript replacements (late answers check it) and the
// writing of the companions after a correction.
import { openState } from "../open-state.js";
import { activeLoop } from "../player/playback-state.js";
import {
  buildSrtText,
  cacheSegments,
  companionPath,
  japaneseLines,
  markRepeat,
  renderedRows,
  transcriptSentences,
} from "../transcript/index.js";
import { writeCompanion } from "../browser/companion-files.js";
import { jaCompanionPath } from "../browser/companion-paths.js";
import { japanese_cues } from "../translation/translation-rules.js";
import { repeatingSentence } from "./sentence-rules.js";

let generation = 0;

export const currentSentences = () => transcriptSentences();
export const currentFileKey = () => openState.mediaKey;
export const transcriptSection = () => document.querySelector("#audio-transcript");
export const transcriptGeneration = () => generation;

export function noteTranscriptReplaced() {
  generation += 1;
}

function markRow(row, item, repeating) {
  const on = row === repeating;
  item.classList.toggle("is-repeating", on);
  const tool = item.querySelector(".audio-transcript-repeat");
  if (tool) markRepeat(tool, on);
}

// The repeating sentence's row shows it; every other row does not.
export function refreshRepeatMarks() {
  const repeating = repeatingSentence(transcriptSentences(), activeLoop());
  for (const [row, item] of renderedRows()) markRow(row, item, repeating);
}

// After a correction: the video's list in the segment cache, and X.srt.
export async function writeTranscriptCompanion() {
  const path = openState.currentPath;
  const sentences = transcriptSentences();
  if (!path || sentences.length === 0) return;
  const segments = sentences.map(({ start, end, text }) => ({ start, end, text }));
  if (!openState.audio) cacheSegments(path, segments);
  await writeCompanion(companionPath(path, "srt"), buildSrtText(segments));
}

// X.ja.srt: the sentences that have a Japanese line, carrying it.
export async function writeJapaneseCompanion() {
  const path = openState.currentPath;
  const lines = japaneseLines();
  if (!path || !lines) return;
  await writeCompanion(jaCompanionPath(path), buildSrtText(japanese_cues(transcriptSentences(), lines)));
}
