// A live session in the real application, from the live translation window,
// against the fake translation server (started by the application as its
// installed llama-server on port 17960) with captions posted to the caption
// bridge on port 17962 as the browser extension would: the bridge notice,
// bubbles and the subtitle strip following the lines and their translations,
// a failed translation, stop, and the TXT and SRT exports of the session.
// Run inside a private network namespace:
//   unshare -n sh -c 'ip link set lo up && tests/e2e/run build/src/ardevo-e2e tests/e2e/live-window-session.test.mjs'
import assert from "node:assert/strict";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { I18N_MODULE, startApp } from "./lib/harness.mjs";
import { installFakeEngine } from "./lib/fake-engine.mjs";
import { livePageTools } from "./lib/live-pages.mjs";
import { canConnect, waitFor } from "./lib/processes.mjs";
import { srtExport, txtExport } from "../../web/src/live-translate/export-format.js";

process.env.LANGUAGE = "en";

const BRIDGE = "http://127.0.0.1:17962";
const HISTORY_KEY = "videoplayer.liveTranslate.history.v1";

let app;
let folder;
const { page, call, switchTo, statusText, exportTo } = livePageTools(() => app);

before(async () => {
  for (const port of [17960, 17962]) assert.equal(await canConnect(port), false, `port ${port} is busy`);
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-live-session-"));
  const dataHome = path.join(folder, "data");
  const expected = await installFakeEngine(dataHome);
  app = await startApp({ env: { XDG_DATA_HOME: dataHome, ...expected } });
  await page(
    `localStorage.setItem("videoplayer.liveTranslate.v1", JSON.stringify({ mode: "captions", glossary: "Fed = FRB" }));
     const { invoke } = await import(args[0]);
     await invoke("open_live_translate_window", {});
     await invoke("open_live_subtitle_window", {});
     return true;`,
    [I18N_MODULE],
  );
});

after(async () => {
  await call("live_translate_stop").catch(() => {});
  await app?.stop();
  if (folder) await rm(folder, { recursive: true, force: true });
});

async function postCaption(token, text) {
  const response = await fetch(`${BRIDGE}/caption`, {
    method: "POST",
    headers: { "Content-Type": "application/json", "X-Plamo-Token": token },
    body: JSON.stringify({ text, video_id: "lesson-1" }),
  });
  assert.equal(response.status, 200, await response.text());
}

const bubbles = () =>
  page(
    `return [...document.querySelectorAll('.lt-bubble')].map((b) => ({
       ja: b.querySelector('.lt-ja').textContent, en: b.querySelector('.lt-en').textContent,
       pending: b.classList.contains('is-pending'), failed: b.classList.contains('is-failed'),
       origin: b.querySelector('.lt-origin').textContent }));`,
  );

test("a caption session: listening, lines and translations in both windows, a failed line, stop", async () => {
  await switchTo("live-translate");
  await page("document.querySelector('#lt-toggle').click(); return true;");
  await waitFor("listening", async () => (await statusText()) === "Waiting for YouTube captions", 60_000);
  assert.equal(await page("return document.querySelector('#lt-toggle').textContent;"), "■ Stop");
  assert.equal(await page("return document.querySelector('#lt-status-dot').className;"), "lt-status-dot is-listening");

  const { token } = await call("live_translate_bridge_info");
  await postCaption(token, "Good morning everyone. The Fed raised rates today.");
  await waitFor("the bridge notice", async () =>
    (await page("return document.querySelector('#lt-bridge-status').textContent;")).startsWith("Receiving YouTube captions（"));
  assert.equal(await page("return document.querySelector('#lt-bridge-status').className;"), "lt-bridge-status is-connected");
  await postCaption(token, "Good morning everyone. The Fed raised rates today. [fail] This one breaks. And then");

  // The open rest is cut after 1.2 s without new words.
  await waitFor("four finished lines", async () => {
    const shown = await bubbles();
    return shown.length === 4 && shown.every((b) => !b.pending);
  }, 30_000);
  const shown = await bubbles();
  assert.deepEqual(shown.map((b) => [b.en, b.origin, b.failed]), [
    ["Good morning everyone.", "YouTube captions", false],
    ["The Fed raised rates today.", "YouTube captions", false],
    ["[fail] This one breaks.", "YouTube captions", true],
    ["And then", "YouTube captions", false],
  ]);
  assert.match(shown[0].ja, /^訳:.*Good morning everyone\./);
  assert.equal(shown[2].ja, "Couldn't translate");
  await app.screenshot("live-session");

  await switchTo("live-subtitle");
  await waitFor("the strip on the newest line", async () => {
    const strip = await page("return ['#ls-previous', '#ls-current'].map((s) => document.querySelector(s).textContent);");
    return /^訳:.*And then/.test(strip[1]) && /^訳:.*The Fed raised rates today\./.test(strip[0]);
  });

  await switchTo("live-translate");
  await page("document.querySelector('#lt-toggle').click(); return true;");
  await waitFor("stopped", async () => (await statusText()) === "Stopped");
  assert.equal(await page("return document.querySelector('#lt-toggle').textContent;"), "● Listen");
});

test("the session's lines export as TXT and SRT", async () => {
  await switchTo("live-translate");
  let stored;
  await waitFor("the stored history", async () => {
    stored = await page("return JSON.parse(localStorage.getItem(args[0]) ?? '[]');", [HISTORY_KEY]);
    return stored.length === 4 && stored.every((entry) => entry.done);
  });
  const times = await page("return args[0].map((at) => new Date(at).toLocaleTimeString());", [stored.map((entry) => entry.at)]);
  const timeOf = (at) => times[stored.findIndex((entry) => entry.at === at)];

  const txtFile = path.join(folder, "session.txt");
  await exportTo(0, txtFile);
  assert.equal(await readFile(txtFile, "utf8"), txtExport(stored, true, timeOf));
  const srtFile = path.join(folder, "session.srt");
  await exportTo(1, srtFile);
  const srt = await readFile(srtFile, "utf8");
  assert.equal(srt, srtExport(stored, true));
  // The failed line is no cue.
  assert.equal(srt.match(/ --> /g).length, 3);
  assert.doesNotMatch(srt, /\[fail\]/);
});
