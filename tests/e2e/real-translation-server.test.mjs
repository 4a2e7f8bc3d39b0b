// The real application with the real translation server: the engine is
// imported from a sibling application's folder holding llama-server (built
// with the tests), a generated model and the shipped chat template; a
// transcript line is then translated from the transcript list, and closing
// the program ends the server.
import assert from "node:assert/strict";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { startApp } from "./lib/harness.mjs";
import { ffmpeg } from "./lib/fixtures.mjs";
import { imagePageTools } from "./lib/image-tools-page.mjs";
import { canConnect, waitFor } from "./lib/processes.mjs";
import { MODEL_ANSWER, SERVER_ENV, layOutRealEngine } from "./lib/real-engine.mjs";

let folder;
let app;
const { open } = imagePageTools(() => app);

before(async () => {
  // A server already answering there would be used as it is.
  assert.equal(await canConnect(17960), false, "port 17960 is busy");
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-real-engine-"));
  ffmpeg("-f", "lavfi", "-i", "sine=frequency=330:duration=6", "-c:a", "libmp3lame", path.join(folder, "talk.mp3"));
  await writeFile(
    path.join(folder, "talk.srt"),
    "1\n00:00:00,000 --> 00:00:03,000\nGood morning, everyone.\n\n2\n00:00:03,000 --> 00:00:06,000\nSee you tomorrow.\n",
  );
  app = await startApp({ env: SERVER_ENV });
});

after(async () => {
  await app?.stop();
  if (folder) await rm(folder, { recursive: true, force: true });
});

// Process ids whose program is `program`.
function processesOf(program) {
  return readdirSync("/proc").filter((name) => {
    if (!/^\d+$/.test(name)) return false;
    try {
      return readFileSync(`/proc/${name}/cmdline`, "utf8").split("\0")[0] === program;
    } catch {
      return false;
    }
  });
}

const installedServer = () =>
  path.join(app.profile.env.XDG_DATA_HOME, "com.tovaro.velparo", "live-translate", "data", "engine", "runtime", "llama-cpu", "llama-server");

async function page(script, args = [], timeoutMs) {
  const answer = await app.evaluate(script, args, timeoutMs);
  assert.equal(answer.error, undefined, answer.error);
  return answer.value;
}

const lines = () =>
  page(`return [...document.querySelectorAll('#audio-transcript-list .audio-transcript-line')].map((line) => ({
    en: line.querySelector('.audio-transcript-en').textContent,
    ja: [...line.querySelectorAll('.audio-transcript-ja')].map((ja) => ja.textContent),
  }));`);

test("an imported engine translates the transcript list through llama-server", async () => {
  const sibling = path.join(app.profile.env.HOME, "Quenlit-test");
  await layOutRealEngine(sibling);
  const installed = await app.call("live_engine_install", { source: "import", root: sibling });
  assert.deepEqual(installed, { value: null });
  // The page asks for the engine's state when it loads.
  await app.reload();

  await open(path.join(folder, "talk.mp3"));
  await waitFor("the transcript", async () => (await lines()).length === 2, 20_000);
  await waitFor("the engine known as installed", () =>
    page("return document.querySelector('#engine-setup-notice').hidden && !document.querySelector('#audio-transcript-ja').disabled;"));
  await page("document.querySelector('#audio-transcript-ja').click(); return true;");
  await waitFor("the Japanese lines", async () => (await lines()).every((line) => line.ja.length > 0), 120_000);
  assert.deepEqual(await lines(), [
    { en: "Good morning, everyone.", ja: [MODEL_ANSWER] },
    { en: "See you tomorrow.", ja: [MODEL_ANSWER] },
  ]);
  const companion = path.join(folder, "talk.ja.srt");
  await waitFor("talk.ja.srt", async () => existsSync(companion));
  assert.equal(
    await readFile(companion, "utf8"),
    `1\n00:00:00,000 --> 00:00:03,000\n${MODEL_ANSWER}\n\n2\n00:00:03,000 --> 00:00:06,000\n${MODEL_ANSWER}\n`,
  );
  await app.screenshot("real-server-transcript");
  assert.equal(processesOf(installedServer()).length, 1, "the server it started keeps running");
});

test("closing the program ends the translation server it started", async () => {
  const server = installedServer();
  assert.equal(processesOf(server).length, 1);
  const closing = app;
  app = null;
  await closing.stop();
  assert.deepEqual(processesOf(server), []);
  assert.equal(await canConnect(17960), false);
});
