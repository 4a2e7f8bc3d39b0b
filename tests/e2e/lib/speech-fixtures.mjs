// Speech fixtures of the sentence study tests: sentences spoken by
// espeak-ng in fixed slots, their SRT text, and the small scoring model in
// the whisper folder of a data home.
import { execFileSync } from "node:child_process";
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { ffmpeg } from "./fixtures.mjs";

const MODEL_TOOL = fileURLToPath(new URL("../../../tools/make_test_whisper_model", import.meta.url));

// Each sentence is padded to this many seconds, so sentence i starts at i × SLOT.
export const SLOT = 3;

const srtTime = (s) => {
  const ms = Math.round(s * 1000);
  const two = (n) => String(n).padStart(2, "0");
  return `${two(Math.floor(ms / 3600000))}:${two(Math.floor(ms / 60000) % 60)}:${two(Math.floor(ms / 1000) % 60)},${String(ms % 1000).padStart(3, "0")}`;
};

// The SRT text of the sentences in their slots, as the page writes it.
export const slotSrt = (texts) =>
  texts.map((text, i) => `${i + 1}\n${srtTime(i * SLOT)} --> ${srtTime(i * SLOT + SLOT - 0.5)}\n${text}\n`).join("\n");

// A WAV file of the sentences spoken by espeak-ng, each padded with silence to SLOT seconds.
export function speechTrack(dir, texts) {
  const parts = texts.map((text, i) => {
    const wav = path.join(dir, `part${i}.wav`);
    execFileSync("espeak-ng", ["-w", wav, text]);
    return wav;
  });
  const out = path.join(dir, "speech.wav");
  const inputs = parts.flatMap((wav) => ["-i", wav]);
  const pads = parts.map((_, i) => `[${i}]aresample=16000,apad=whole_dur=${SLOT}[a${i}]`).join(";");
  const joined = parts.map((_, i) => `[a${i}]`).join("");
  ffmpeg(...inputs, "-filter_complex", `${pads};${joined}concat=n=${parts.length}:v=0:a=1`, out);
  return out;
}

// The random-weight test model where recognize_speech_clip looks for it,
// under the data home `data`.
export async function installScoringModel(data) {
  const whisper = path.join(data, "com.tovaro.velparo.free", "whisper");
  await mkdir(whisper, { recursive: true });
  execFileSync(MODEL_TOOL, [path.join(whisper, "ggml-large-v3-turbo.bin")]);
}
