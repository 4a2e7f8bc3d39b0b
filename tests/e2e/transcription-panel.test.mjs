// Transcribing from the panel in the real application with a generated test
// model: a GPU job (the fake GPU program, downloaded from a local server,
// answers fixed sentences) with its progress in the panel and the job chip,
// the sentences listed, X.srt written beside the video and the speed
// recorded; a CPU job stopped from the chip; and a silent video whose
// hand-made X.srt is kept when the transcription finds no sentence. The
// application runs from a copy without the GPU program beside it, so that
// the program is fetched into the runtime folder.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, readFileSync } from "node:fs";
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, test } from "node:test";
import { reloadMainPageWith, startApp } from "./lib/harness.mjs";
import { ffmpeg } from "./lib/fixtures.mjs";
import { appWithoutGpuProgram, fakeGpuProgram } from "./lib/gpu-program.mjs";
import { imagePageTools } from "./lib/image-tools-page.mjs";
import { waitFor } from "./lib/processes.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const SAMPLE = path.join(root, "resources/sample/Sample_English_Conversation.mp3");
const HAND_MADE = "1\n00:00:01,000 --> 00:00:03,000\nMy own line.\n";
const SENTENCES = [
  { start: 0.5, end: 4, text: " Hello there." },
  { start: 4.5, end: 12.25, text: " How are you today?" },
];

let folder;
let speech;
let long;
let silent;
let app;
let host;
const { page, openVideo } = imagePageTools(() => app);

before(async () => {
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-transcription-"));
  speech = path.join(folder, "talk video.mp4");
  long = path.join(folder, "long.mp4");
  silent = path.join(folder, "quiet.mp4");
  ffmpeg("-f", "lavfi", "-i", "testsrc=size=160x90:rate=5", "-i", SAMPLE, "-c:v", "libx264", "-pix_fmt", "yuv420p",
    "-c:a", "aac", "-shortest", speech);
  ffmpeg("-f", "lavfi", "-i", "testsrc=size=160x90:rate=5", "-stream_loop", "12", "-i", SAMPLE, "-t", "240",
    "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", long);
  ffmpeg("-f", "lavfi", "-i", "testsrc=size=160x90:rate=5", "-f", "lavfi", "-i", "anullsrc=r=16000:cl=mono", "-t", "12",
    "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", silent);
  await writeFile(path.join(folder, "quiet.srt"), HAND_MADE);
  const program = Buffer.from(`#!/bin/sh\nexec '${fakeGpuProgram()}' "$@"\n`);
  host = createServer((request, response) => {
    response.writeHead(200, { "Content-Length": program.length });
    response.end(program);
  });
  await new Promise((resolve) => host.listen(0, "127.0.0.1", resolve));
  app = await startApp({
    binary: await appWithoutGpuProgram(folder),
    env: {
      ARDEVO_GPU_PROBE: "present",
      ARDEVO_GPU_PROGRAM_URL: `http://127.0.0.1:${host.address().port}/trelvox`,
      ARDEVO_GPU_PROGRAM_SHA256: createHash("sha256").update(program).digest("hex"),
      FAKE_GPU_PROGRAM_SCRIPT: `out PROGRESS 30\nsleep 300\nout PROGRESS 80\nout RESULT ${JSON.stringify(SENTENCES)}`,
    },
  });
  // The test model stands where the job looks for the Whisper model.
  const whisper = path.join(app.profile.env.XDG_DATA_HOME, "com.tovaro.velparo.free", "whisper");
  await mkdir(whisper, { recursive: true });
  execFileSync(path.join(root, "tools/make_test_whisper_model"), [path.join(whisper, "ggml-large-v3-turbo.bin")]);
  // The page before the reload may already read as loaded in Japanese: the
  // reload marks it, so that the test starts only on the new page.
  await reloadMainPageWith(app, { "videoplayer.uiLanguage.v1": "ja", "videoplayer.audioListenMode.v1": "study" });
  assert.equal((await app.evaluate("return document.documentElement.lang;")).value, "ja");
});

after(async () => {
  await app?.stop();
  host?.close();
  if (folder) await rm(folder, { recursive: true, force: true });
});

// Every text the job chip and the panel's status showed, recorded by the page.
function recordProgress() {
  return page(`
    window.__shown = { chip: [], panel: [], status: [] };
    const watch = (selector, list) => new MutationObserver(() => {
      const text = document.querySelector(selector).textContent;
      if (text && list.at(-1) !== text) list.push(text);
    }).observe(document.querySelector(selector), { childList: true, characterData: true, subtree: true });
    watch('#job-chip-text', window.__shown.chip);
    watch('#transcript-status', window.__shown.panel);
    watch('#status', window.__shown.status);
    return true;`);
}

const shown = () => page("return window.__shown;");
const running = () => page("return !document.querySelector('#job-chip').hidden;");

async function openWithPanel(file) {
  await openVideo(file);
  if (!(await page("return document.querySelector('#stage').classList.contains('has-video-study');"))) {
    await page("document.querySelector('#transcript-button').click(); return true;");
  }
  await waitFor("the study panel", () => page("return document.querySelector('#stage').classList.contains('has-video-study') && !document.querySelector('#audio-transcript-run').disabled;"), 20_000);
}

// A right-click on the list's button always opens the panel.
async function startFromPanel(device = null) {
  await page("document.querySelector('#audio-transcript-run').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })); return true;");
  await waitFor("the transcription panel", () => page("return !document.querySelector('#transcript-overlay').hidden && !document.querySelector('#transcript-start').disabled;"));
  if (device) {
    await waitFor("the device choice", () => page("return !document.querySelector('#transcript-device-fieldset').hidden;"));
    await page("const radio = document.querySelector(`input[name=transcript-device][value=${args[0]}]`); radio.checked = true; radio.dispatchEvent(new Event('change')); return true;", [device]);
  }
  await page("document.querySelector('#transcript-start').click(); return true;");
}

test("a silent video's hand-made X.srt is kept when the transcription finds no sentence", async () => {
  await openWithPanel(silent);
  await waitFor("the hand-made line", async () => (await page("return document.querySelectorAll('.audio-transcript-line').length;")) === 1);
  await recordProgress();
  await startFromPanel("cpu");
  await waitFor("the end of the job", async () => (await shown()).status.some((text) => text.startsWith("文が見つからなかったため")), 120_000, 200);
  assert.equal((await shown()).status.at(-1), "文が見つからなかったため、既存の字幕ファイルをそのまま残しました: quiet.srt");
  assert.equal(readFileSync(path.join(folder, "quiet.srt"), "utf8"), HAND_MADE);
  assert.deepEqual(await page("return [...document.querySelectorAll('.audio-transcript-en')].map((e) => e.textContent);"), ["My own line."]);
});

test("with a language stored, the list's button starts at once; a stop from the job chip ends the job as cancelled", async () => {
  await openWithPanel(long);
  await recordProgress();
  await page("document.querySelector('#audio-transcript-run').click(); return true;");
  await waitFor("the transcription running", async () => (await shown()).chip.some((text) => /^文字起こし \d+%$/.test(text)), 120_000, 100);
  // The press says "Stopping…" at once; an event that still comes before
  // the end shows the job's progress again.
  assert.deepEqual(
    await page("document.querySelector('#job-chip-stop').click(); return [document.querySelector('#job-chip-text').textContent, document.querySelector('#job-chip-stop').disabled];"),
    ["中止しています…", true],
  );
  await waitFor("the cancelled end", async () => !(await running()), 60_000, 100);
  assert.ok((await shown()).status.some((text) => text === "Canceled" || text === "キャンセルされました"), JSON.stringify(await shown()));
  const { chip } = await shown();
  const afterStop = chip.slice(chip.lastIndexOf("中止しています…") + 1);
  assert.ok(afterStop.every((text) => /^文字起こし \d+%$/.test(text)), JSON.stringify(chip));
  assert.equal(existsSync(path.join(folder, "long.srt")), false);
  assert.equal(await page("return !document.querySelector('#audio-transcript-run').disabled;"), true);
});

test("a video is transcribed on the GPU from the panel: progress, the listed sentences, X.srt beside it and the speed", async () => {
  await openWithPanel(speech);
  await recordProgress();
  await startFromPanel("gpu");
  await waitFor("the panel closed", () => page("return document.querySelector('#transcript-overlay').hidden;"), 30_000);
  await waitFor("the end of the job", async () => !(await running()), 170_000, 200);
  const { chip, panel, status } = await shown();
  // The back end's own messages follow the system's language, the page's
  // follow the page's.
  assert.ok(chip.some((text) => /^文字起こし \d+%$/.test(text)), JSON.stringify(chip));
  assert.equal(panel[1], "準備中…");
  // The panel's line is the event's message, with the program's own 80 %;
  // the chip shows the job's percent of that event, 89 %.
  assert.ok(panel.some((text) => /^(Transcribing|文字起こし).* 80%/.test(text)), JSON.stringify(panel));
  assert.ok(status.some((text) => text === "Transcription finished" || text === "文字起こしが完了しました"), JSON.stringify({ status, panel }));

  // The program's 30 % and 80 % on the job's scale: 45 + 0.55 × p.
  assert.ok(chip.includes("文字起こし 62%") && chip.includes("文字起こし 89%"), JSON.stringify(chip));
  const listed = await page("return [...document.querySelectorAll('.audio-transcript-line')].map((line) => line.querySelector('.audio-transcript-en').textContent);");
  assert.deepEqual(listed, ["Hello there.", "How are you today?"]);
  const speed = JSON.parse(await page("return localStorage.getItem('videoplayer.transcriptSpeed.v1');"));
  assert.deepEqual(Object.keys(speed), ["gpu"]);
  assert.ok(speed.gpu > 0 && speed.gpu < 10, JSON.stringify(speed));
  const srtPath = path.join(folder, "talk video.srt");
  await waitFor("X.srt written", () => existsSync(srtPath));
  const written = readFileSync(srtPath, "utf8");
  assert.match(written, /^1\n\d\d:\d\d:\d\d,\d\d\d --> \d\d:\d\d:\d\d,\d\d\d\n/);
  assert.deepEqual(written.split("\n\n").map((cue) => cue.split("\n").slice(2).join(" ").trim()), listed);
  assert.equal(await page("return localStorage.getItem('videoplayer.transcriptLanguage.v1');"), "en");
  assert.equal(await page("return document.querySelector('#audio-transcript-run').title;"), "英語で文字起こしします（右クリックで言語を選べます）");
  await app.screenshot("transcription-done");

  // Reopening the video shows the list made by the job.
  await openWithPanel(long);
  await openWithPanel(speech);
  await waitFor("the list again", async () => (await page("return document.querySelectorAll('.audio-transcript-line').length;")) === listed.length);
});
