// The engine setup dialog of the main page through the real application: the
// page asks for the engine, the dialog offers the download, a first download
// is stopped from the dialog, a second one installs the engines from a local
// download host with the progress bar moving through the four steps.
import assert from "node:assert/strict";
import { createHash, randomBytes } from "node:crypto";
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { chmod, mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { I18N_MODULE, startApp } from "./lib/harness.mjs";
import { waitFor } from "./lib/processes.mjs";

const ENGINE_SETUP_MODULE = "/assets/engine-setup-B7v4OzGa.js";
const CHUNK = 64 * 1024;

let folder;
let app;
let host;
const requests = [];
// Milliseconds between chunks; the stop test slows the host down.
let chunkDelay = 4;
let totalBytes = 0;

async function runtimeArchive(name, program, inner) {
  const stage = path.join(folder, `stage-${name}`);
  const programPath = path.join(stage, inner, program);
  await mkdir(path.dirname(programPath), { recursive: true });
  await writeFile(programPath, "#!/bin/sh\nexit 0\n");
  await chmod(programPath, 0o755);
  await writeFile(path.join(stage, inner, "LICENSE"), "test runtime\n");
  const archive = path.join(folder, name);
  execFileSync("tar", ["-czf", archive, "-C", stage, inner.split("/")[0]]);
  return readFile(archive);
}

function record(name, bytes, port) {
  return {
    name,
    size: bytes.length,
    sha256: createHash("sha256").update(bytes).digest("hex"),
    url: `http://127.0.0.1:${port}/files/${name}`,
  };
}

// Serves the files slowly, in chunks, so that the page sees the bar move.
function startHost(files) {
  const server = createServer((request, response) => {
    const name = decodeURIComponent(request.url.replace(/^\/files\//, ""));
    requests.push({ name, agent: request.headers["user-agent"] });
    const bytes = files.get(name);
    if (!bytes) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": "application/octet-stream", "Content-Length": bytes.length });
    let offset = 0;
    const next = () => {
      if (response.destroyed) return;
      if (offset >= bytes.length) {
        response.end();
        return;
      }
      response.write(bytes.subarray(offset, offset + CHUNK));
      offset += CHUNK;
      setTimeout(next, chunkDelay);
    };
    next();
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

before(async () => {
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-engine-dialog-"));
  const files = new Map([
    ["llama-test-bin-linux-x64.tar.gz", await runtimeArchive("llama-test-bin-linux-x64.tar.gz", "llama-server", "llama-test/build/bin")],
    ["plamo-test.gguf", randomBytes(6 << 20)],
    ["nemo-speech-test-linux.tar.gz", await runtimeArchive("nemo-speech-test-linux.tar.gz", "nemo-speech", "nemo-speech-test/bin")],
    ["nemotron-test.gguf", randomBytes(2 << 20)],
  ]);
  host = await startHost(files);
  const port = host.address().port;
  const [runtime, model, speechRuntime, speechModel] = [...files.entries()].map(([name, bytes]) => record(name, bytes, port));
  totalBytes = [...files.values()].reduce((sum, bytes) => sum + bytes.length, 0);
  const recordsFile = path.join(folder, "engine-downloads.json");
  await writeFile(
    recordsFile,
    JSON.stringify({
      translation_runtime: runtime,
      translation_model: model,
      speech_runtime: speechRuntime,
      speech_model: speechModel,
    }),
  );
  app = await startApp({ env: { ARDEVO_ENGINE_DOWNLOADS: recordsFile } });
});

after(async () => {
  await app?.stop();
  await new Promise((resolve) => (host ? host.close(resolve) : resolve()));
  if (folder) await rm(folder, { recursive: true, force: true });
});

async function page(script, args = [], timeoutMs) {
  const answer = await app.evaluate(script, args, timeoutMs);
  assert.equal(answer.error, undefined, answer.error);
  return answer.value;
}

// What the dialog shows now.
function dialogState() {
  return page(`
    const overlay = document.querySelector(".es-overlay");
    if (!overlay) return null;
    const buttons = [...overlay.querySelectorAll(".es-button")];
    const fill = overlay.querySelector(".es-fill");
    return {
      shown: !overlay.hidden && getComputedStyle(overlay).display !== "none",
      title: overlay.querySelector("#es-title").textContent,
      labelledBy: overlay.querySelector(".es-dialog").getAttribute("aria-labelledby"),
      source: overlay.querySelector(".es-source").hidden,
      status: overlay.querySelector(".es-status").textContent,
      track: !overlay.querySelector(".es-track").hidden,
      fill: fill.style.width,
      buttons: buttons.map((b) => ({ text: b.textContent, hidden: b.hidden, disabled: b.disabled, primary: b.classList.contains("is-primary") })),
      answer: window.__engineAnswer ?? "pending",
      ready: window.__engineSetup.engine_is_ready(),
    };`);
}

// Buttons in order: Import, Download, Choose folder, Cancel.
function press(index) {
  return page(`document.querySelectorAll(".es-overlay .es-button")[args[0]].click(); return true;`, [index]);
}

// Records every change of the bar and the status line from now on.
function recordBar() {
  return page(`
    const overlay = document.querySelector(".es-overlay");
    const fill = overlay.querySelector(".es-fill");
    const status = overlay.querySelector(".es-status");
    window.__barLog = [];
    window.__barObserver?.disconnect();
    window.__barObserver = new MutationObserver(() => {
      const entry = { fill: fill.style.width, status: status.textContent };
      const last = window.__barLog.at(-1);
      if (!last || last.fill !== entry.fill || last.status !== entry.status) window.__barLog.push(entry);
    });
    window.__barObserver.observe(overlay, { subtree: true, attributes: true, childList: true, characterData: true });
    return true;`);
}

function barLog() {
  return page("return window.__barLog;");
}

// The download's size as the dialog writes it, in gigabytes with one
// decimal: the test's few megabytes show as 0.0 GB.
function sizeText() {
  assert.ok(totalBytes > 0 && totalBytes < 50 << 20, `the test's files hold ${totalBytes} bytes`);
  return "0.0 GB";
}

function engineRoot() {
  return path.join(app.profile.env.XDG_DATA_HOME, "com.tovaro.velparo", "live-translate");
}

test("the page's request opens the setup dialog with the download offered", async () => {
  await page(
    `const setup = await import(args[0]);
     window.__engineSetup = setup;
     setup.ensure_engine_ready(null).then((ready) => { window.__engineAnswer = ready; });
     return true;`,
    [ENGINE_SETUP_MODULE],
  );
  await waitFor("the setup dialog", async () => (await dialogState())?.shown === true);
  const state = await dialogState();
  assert.equal(state.title, "Set up the translation engine");
  assert.equal(state.labelledBy, "es-title");
  assert.equal(state.source, true, "no sibling folder: the source paragraph is hidden");
  assert.equal(state.track, false);
  assert.equal(state.status, `About ${sizeText()} will be downloaded from the internet.`);
  assert.deepEqual(
    state.buttons.map(({ text, hidden, primary }) => ({ text, hidden, primary })),
    [
      { text: "Import", hidden: true, primary: false },
      { text: `Download (about ${sizeText()})`, hidden: false, primary: true },
      { text: "Choose folder…", hidden: true, primary: false },
      { text: "Cancel", hidden: false, primary: false },
    ],
  );
  assert.equal(state.answer, "pending");
  await app.screenshot("engine-setup-dialog");
});

test("Stop during the download keeps the dialog open with the back end's message", async () => {
  chunkDelay = 40;
  await press(1);
  await waitFor("the model download", async () => (await dialogState()).status.startsWith("2/4 "), 10_000);
  const installing = await dialogState();
  assert.deepEqual(installing.buttons.map((b) => [b.text, b.disabled]), [
    ["Import", true],
    [`Download (about ${sizeText()})`, true],
    ["Choose folder…", true],
    ["Stop", false],
  ]);
  assert.equal(installing.track, true);
  await press(3);
  // "Stopping…" shows until the back end answers, which can come before the next look.
  assert.ok(["Stopping…", "Cancelled"].includes((await dialogState()).status));
  await waitFor("the stopped installation", async () => (await dialogState()).status === "Cancelled", 20_000);
  const stopped = await dialogState();
  assert.equal(stopped.shown, true);
  assert.equal(stopped.answer, "pending");
  assert.deepEqual(stopped.buttons.map((b) => [b.text, b.disabled]), [
    ["Import", false],
    [`Download (about ${sizeText()})`, false],
    ["Choose folder…", false],
    ["Cancel", false],
  ]);
  assert.equal(existsSync(path.join(engineRoot(), "data", "engine", "installation.json")), false);
});

test("a download installs the engines with the bar moving through four steps and answers the page", async () => {
  chunkDelay = 10;
  requests.length = 0;
  await recordBar();
  await press(1);
  await waitFor("the model download", async () => (await dialogState()).status.startsWith("2/4 "), 20_000);
  await app.screenshot("engine-setup-progress");
  await waitFor("the page's answer", async () => (await dialogState()).answer !== "pending", 60_000);
  const log = await barLog();

  const fills = log.map((entry) => Number.parseFloat(entry.fill));
  assert.ok(fills.some((n) => n > 25 && n < 50), `the bar moved inside the model's step: ${fills.join(",")}`);
  for (let i = 1; i < fills.length; i += 1) assert.ok(fills[i] >= fills[i - 1], `the bar never goes back: ${fills.join(",")}`);
  assert.equal(log[0].status, "Preparing…");
  // Each step opens at 0 % with its own label.
  const openings = log.filter((entry) => / 0%$/.test(entry.status)).map((entry) => entry.status);
  assert.deepEqual(openings, [
    "1/4 Downloading the translation runtime (llama.cpp)… 0%",
    "2/4 Downloading the translation model (PLaMo)… 0%",
    "3/4 Downloading the speech-recognition runtime… 0%",
    "4/4 Downloading the speech model (Nemotron)… 0%",
  ]);
  assert.ok(log.some((entry) => /^2\/4 .+… ([1-9]|[1-9]\d)%$/.test(entry.status)), "a part of the model's step is shown");

  const done = await dialogState();
  assert.equal(done.answer, true);
  assert.equal(done.shown, false);
  assert.equal(done.fill, "100%");
  assert.equal(done.ready, true);

  assert.ok(requests.length >= 1 && requests.every((r) => r.agent === "Ardevo"), JSON.stringify(requests));
  const record = JSON.parse(await readFile(path.join(engineRoot(), "data", "engine", "installation.json"), "utf8"));
  assert.equal(record.backend, "cpu");
  assert.ok(record.llama_server.endsWith("/llama-server"), record.llama_server);
  assert.equal(existsSync(path.join(engineRoot(), "downloads")), false);
  // Keys are read in the page: the driver's answer does not keep their order.
  const status = await page(
    `const { invoke } = await import(args[0]);
     const answer = await invoke("live_engine_status", { root: null });
     return { keys: Object.keys(answer), answer };`,
    [I18N_MODULE],
  );
  assert.deepEqual(status.keys, ["installed", "quenlitFolder", "downloadBytes", "running", "downloadAvailable", "importBytes"]);
  assert.deepEqual(status.answer, {
    installed: true, quenlitFolder: null, downloadBytes: totalBytes, running: false, downloadAvailable: true, importBytes: 0,
  });
  // Once ready, the page asks nothing more.
  assert.equal(await page(`return await window.__engineSetup.ensure_engine_ready(null);`), true);
});
