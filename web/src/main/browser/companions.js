// The companions of a media file X.ext read when the file opens: X.txt (the
// memo), X.srt (the transcript) and X.ja.srt (its Japanese lines).
import { inDesktopShell } from "../../shell/core.js";
import { openState } from "../open-state.js";
import { readCompanion, readCompanionResult } from "./companion-files.js";
import { companionPath, jaCompanionPath } from "./companion-paths.js";
import { applyMemoCompanion } from "./memo.js";
import { laterServices } from "./services.js";
import { alignCueTexts, parseSrtCues } from "./srt-cues.js";

const stillOpen = (path) => openState.currentPath === path;

export async function loadAudioCompanions(path) {
  if (!inDesktopShell() || !path) return;
  const [memo, transcript] = await Promise.allSettled([
    readCompanionResult(companionPath(path, "txt")),
    readCompanionResult(companionPath(path, "srt")),
  ]);
  if (!stillOpen(path)) return;
  applyMemoCompanion(path, memo);
  if (transcript.status === "fulfilled" && transcript.value.found) applyTranscriptCompanion(path, transcript.value.text);
}

export async function loadVideoTranscriptCompanion(path) {
  const transcript = laterServices.transcript;
  if (!transcript || !inDesktopShell() || !path || transcript.hasTranscriptInMemory(path)) return;
  const companion = await readCompanion(companionPath(path, "srt"));
  if (!companion?.found || !stillOpen(path) || transcript.shownTranscript().length > 0) return;
  applyTranscriptCompanion(path, companion.text);
}

function applyTranscriptCompanion(path, text) {
  const transcript = laterServices.transcript;
  if (!transcript) return;
  const { segments, ja } = transcript.parseTranscriptSrt(text);
  if (!segments?.length) return;
  transcript.showTranscript(segments);
  if (Array.isArray(ja) && ja.length === transcript.shownTranscript().length) transcript.showTranscriptTranslation(ja);
  else loadJaCompanion(path);
}

async function loadJaCompanion(path) {
  const transcript = laterServices.transcript;
  const companion = await readCompanion(jaCompanionPath(path));
  const shown = transcript?.shownTranscript() ?? [];
  if (!companion?.found || !stillOpen(path) || shown.length === 0) return;
  const cues = parseSrtCues(companion.text);
  transcript.showTranscriptTranslation(alignCueTexts(shown.map((segment) => segment.start), cues));
}
