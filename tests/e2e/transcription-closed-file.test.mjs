// A transcription with the Japanese translation chosen that ends after the
// user has opened another audio file: the transcribed file gets X.srt and,
// translated in the background by the fake translation server (port 17960),
// X.ja.srt; the status line says so, and the open file's list is untouched.
// The GPU job's program is the fake GPU program, which waits for the test's
// word before it answers, so the other file is surely open by then. Run inside
// a private network namespace:
//   unshare -n sh -c 'ip link set lo up && tests/e2e/run build/src/ardevo-e2e tests/e2e/transcription-closed-file.test.mjs'
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { chmod, mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { reloadMainPageWith, startApp } from "./lib/harness.mjs";
import { installFakeEngine } from "./lib/fake-engine.mjs";
import { ffmpeg } from "./lib/fixtures.mjs";
import { appWithoutGpuProgram, fakeGpuProgram } from "./lib/gpu-program.mjs";
import { imagePageTools } from "./lib/image-tools-page.mjs";
import { canConnect, waitFor } from "./lib/processes.mjs";
import { installScoringModel } from "./lib/speech-fixtures.mjs";

// Out of order, untrimmed and with a blank one: the page cleans them.
const SEGMENTS = [
  { start: 4, end: 6.5, text: " See you soon." },
  { start: 0.5, end: 3, text: "  Good night.  " },
  { start: 3, end: 3.5, text: "   " },
];

let folder;
let data;
let first;
let second;
let go;
let app;
const { page, open } = imagePageTools(() => app);

before(async () => {
  assert.equal(await canConnect(17960), false, "port 17960 is busy");
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-closed-file-"));
  data = path.join(folder, "data");
  const engine = await installFakeEngine(data);
  await installScoringModel(data);
  first = path.join(folder, "first talk.mp3");
  second = path.join(folder, "second.mp3");
  for (const file of [first, second]) ffmpeg("-f", "lavfi", "-i", "sine=frequency=330:duration=8", "-c:a", "libmp3lame", file);
  await writeFile(path.join(folder, "second.srt"), "1\n00:00:00,000 --> 00:00:02,000\nThe open file's line.\n");
  // The GPU program, in the runtime folder; it waits for the word `go`.
  go = path.join(folder, "go");
  const program = path.join(data, "com.tovaro.velparo.free", "whisper", "gpu", "trelvox-1.0.0");
  await mkdir(path.dirname(program), { recursive: true });
  await writeFile(program, `#!/bin/sh\nwhile [ ! -e '${go}' ]; do sleep 0.05; done\nexec '${fakeGpuProgram()}' "$@"\n`);
  await chmod(program, 0o755);
  app = await startApp({
    binary: await appWithoutGpuProgram(folder),
    env: {
      XDG_DATA_HOME: data,
      ARDEVO_GPU_PROBE: "present",
      FAKE_GPU_PROGRAM_SCRIPT: `out RESULT ${JSON.stringify(SEGMENTS)}`,
      ...engine,
    },
  });
  // The page before the reload may already read as loaded in Japanese: the
  // reload marks it, so that the test starts only on the new page.
  await reloadMainPageWith(app, { "videoplayer.uiLanguage.v1": "ja", "videoplayer.audioListenMode.v1": "study" });
  assert.equal(await page("return document.documentElement.lang;"), "ja");
});

after(async () => {
  await app?.stop();
  if (folder) await rm(folder, { recursive: true, force: true });
});

const listed = () => page("return [...document.querySelectorAll('#audio-transcript-list .audio-transcript-line')].map((line) => line.textContent);");

async function openAudio(file) {
  await open(file);
  await waitFor(`${path.basename(file)} open`, () =>
    page("return document.querySelector('#filename').textContent === args[0] && !document.querySelector('#audio-transcript-run').disabled;",
      [path.basename(file)]), 30_000);
}

// The cues of an SRT file as [start, end, text].
function cues(file) {
  return readFileSync(file, "utf8").trim().split("\n\n").map((cue) => {
    const [, times, ...text] = cue.split("\n");
    return [...times.split(" --> "), text.join("\n")];
  });
}

test("a transcription that ends for a file no longer open writes X.srt and, translated, X.ja.srt beside it", async () => {
  await openAudio(first);
  await page(`window.__shown = [];
    new MutationObserver(() => {
      const text = document.querySelector('#status').textContent;
      if (text) window.__shown.push(text);
    }).observe(document.querySelector('#status'), { childList: true, characterData: true, subtree: true });
    document.querySelector('#audio-transcript-run').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
    return true;`);
  await waitFor("the device choice", () => page("return !document.querySelector('#transcript-overlay').hidden && !document.querySelector('#transcript-device-fieldset').hidden;"));
  await page(`for (const [name, value] of [['transcript-language', 'en'], ['transcript-device', 'gpu'], ['transcript-translate', 'on']]) {
      const radio = document.querySelector(\`input[name=\${name}][value=\${value}]\`);
      radio.checked = true;
      radio.dispatchEvent(new Event('change'));
    }
    document.querySelector('#transcript-start').click();
    return true;`);
  await waitFor("the job waiting on its program", () =>
    page("return document.querySelector('#job-chip-text').textContent.startsWith('文字起こし');"), 60_000);

  await openAudio(second);
  await waitFor("the open file's list", async () => (await listed()).length === 1, 20_000);
  await writeFile(go, "");

  await waitFor("the saved translation", () => page("return window.__shown.includes(args[0]);", ["日本語訳を保存しました: first talk.mp3"]), 90_000, 100);
  assert.deepEqual(cues(path.join(folder, "first talk.srt")), [
    ["00:00:00,500", "00:00:03,000", "Good night."],
    ["00:00:04,000", "00:00:06,500", "See you soon."],
  ]);
  assert.deepEqual(cues(path.join(folder, "first talk.ja.srt")), [
    ["00:00:00,500", "00:00:03,000", "訳:Good night."],
    ["00:00:04,000", "00:00:06,500", "訳:See you soon."],
  ]);
  assert.deepEqual(await listed(), ["0:00The open file's line."]);
  assert.equal(existsSync(path.join(folder, "second.ja.srt")), false);
});
