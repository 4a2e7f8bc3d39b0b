// A shadowing take through a real microphone: a private PulseAudio daemon
// whose default source is the monitor of a null sink, into which the
// sentence plays (the model playback of the card and espeak-ng speech), so
// the recorded take carries speech to recognize_speech_clip and its score
// comes back to the card. The test model has random weights: the score's
// value is not checked, only that one arrives.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { reloadMainPageWith, startApp } from "./lib/harness.mjs";
import { ffmpeg } from "./lib/fixtures.mjs";
import { imagePageTools } from "./lib/image-tools-page.mjs";
import { startChild, waitFor } from "./lib/processes.mjs";
import { installScoringModel, slotSrt, speechTrack } from "./lib/speech-fixtures.mjs";

const SENTENCES = ["Hello there, my friend.", "I read the book yesterday."];

let folder;
let pulse;
let pulseEnv;
let speech;
let talk;
let app;
const { page, open } = imagePageTools(() => app);

before(async () => {
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-microphone-"));
  const runtime = path.join(folder, "pulse");
  execFileSync("mkdir", ["-m", "700", runtime]);
  const socket = path.join(runtime, "native");
  pulseEnv = { ...process.env, HOME: runtime, XDG_RUNTIME_DIR: runtime, PULSE_SERVER: `unix:${socket}` };
  pulse = startChild("pulseaudio", "pulseaudio", [
    "-n", "--daemonize=no", "--exit-idle-time=-1", "--log-target=stderr",
    "-L", `module-native-protocol-unix socket=${socket} auth-anonymous=1`,
    "-L", "module-null-sink sink_name=speakers",
  ], { env: pulseEnv });
  await waitFor("the PulseAudio daemon", () => {
    try {
      return execFileSync("pactl", ["list", "short", "sinks"], { env: pulseEnv, encoding: "utf8" }).includes("speakers");
    } catch {
      return false;
    }
  });
  execFileSync("pactl", ["set-default-sink", "speakers"], { env: pulseEnv });
  // WebKit lists no monitor source as a microphone; a source remapped from
  // the monitor is an ordinary one.
  execFileSync("pactl", ["load-module", "module-remap-source", "master=speakers.monitor", "source_name=microphone"], { env: pulseEnv });
  execFileSync("pactl", ["set-default-source", "microphone"], { env: pulseEnv });

  speech = speechTrack(folder, SENTENCES);
  talk = path.join(folder, "talk.mp3");
  ffmpeg("-i", speech, "-c:a", "libmp3lame", talk);
  await writeFile(path.join(folder, "talk.srt"), slotSrt(SENTENCES));
  const data = path.join(folder, "data");
  await installScoringModel(data);
  app = await startApp({ env: { XDG_DATA_HOME: data, PULSE_SERVER: pulseEnv.PULSE_SERVER } });
  // The page before the reload may already read as loaded in Japanese: the
  // reload marks it, so that the test starts only on the new page.
  await reloadMainPageWith(app, {
    "videoplayer.uiLanguage.v1": "ja",
    "videoplayer.audioListenMode.v1": "study",
    "videoplayer.shadowMode.v1": "shadow",
  });
});

after(async () => {
  await app?.stop();
  await pulse?.stop();
  if (folder) await rm(folder, { recursive: true, force: true });
});

test("a take recorded from the null sink's monitor is recognised and scored", async () => {
  assert.equal(await page("return document.documentElement.lang;"), "ja");
  await open(talk);
  await waitFor("the transcript", () =>
    page("return document.querySelector('#video').readyState >= 1 && document.querySelectorAll('#audio-transcript-list .audio-transcript-line').length === 2;"), 30_000);
  await page("document.querySelector('#video').pause(); return true;");
  const shadowTool = '#audio-transcript-list .audio-transcript-tool[data-row-tool="shadow"][data-index="0"]';
  await waitFor("the row's tools", () => page("return document.querySelector(args[0]) !== null;", [shadowTool]));
  await page("document.querySelector(args[0]).click(); return true;", [shadowTool]);
  await waitFor("the card", () => page("return document.querySelector('.study-card .shadow-record') !== null;"));
  await page("document.querySelector('.shadow-record').click(); return true;");
  await waitFor("the recording", () => page("return document.querySelector('.shadow-record').textContent === '■ 止めて採点';"), 15_000);
  // The model plays into the sink as well; the learner's voice joins it.
  const voice = startChild("paplay", "paplay", ["--device=speakers", path.join(folder, "part0.wav")], { env: pulseEnv });
  // Shadowing stops by itself after the sentence's playing time + 1.5 s.
  await waitFor("the score", () => page("return document.querySelector('.shadow-score') !== null || document.querySelector('.shadow-status').textContent.startsWith('声');"), 90_000);
  await voice.exited;
  const result = await page(`return {
    score: document.querySelector('.shadow-score')?.textContent ?? null,
    status: document.querySelector('.shadow-status').textContent,
    heard: document.querySelector('.shadow-detail')?.textContent ?? null,
  };`);
  assert.match(result.score ?? "", /^\d{1,3}$/, `a score arrived (status: ${result.status})`);
  assert.match(result.heard, /^AIが聞き取った文: /);
  await app.screenshot("shadowing-microphone-score");
  await page("document.querySelector('.study-card-close').click(); return true;");
});
