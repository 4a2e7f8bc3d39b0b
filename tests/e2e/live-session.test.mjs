// A live session in the real application, in mode "captions", against the
// fake engine servers: two starts at once give one session, captions posted
// to the bridge with and without the token become segments with fake
// translations and bridge notices, and a stop ends it. The ports are fixed:
// run inside a private network namespace (unshare -n).
import assert from "node:assert/strict";
import { readdirSync, readlinkSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { installFakeEngine, fakeEnginePaths } from "./lib/fake-engine.mjs";
import { I18N_MODULE, startApp } from "./lib/harness.mjs";
import { canConnect, startChild, waitFor } from "./lib/processes.mjs";
import { spawnSync } from "node:child_process";

let app;
let pulse;
let pulseHome;
let pulseEnv;
let speechServer;
let dataHome;
let root;

async function events() {
  const result = await app.evaluate("return window.__live;");
  return result.value ?? [];
}

async function eventsNamed(name) {
  return (await events()).filter(([event]) => event === name).map(([, payload]) => payload);
}

function post(body, token) {
  const headers = { "content-type": "application/json" };
  if (token) headers["x-plamo-token"] = token;
  return fetch("http://127.0.0.1:17962/caption", { method: "POST", headers, body: JSON.stringify(body) });
}

before(async () => {
  for (const port of [17960, 17962, 17964]) {
    assert.equal(await canConnect(port), false, `port ${port} is busy: run inside unshare -n`);
  }
  // The program's own engine folder, under a data folder of this test's.
  dataHome = await mkdtemp(path.join(tmpdir(), "ardevo-engines-"));
  root = path.join(dataHome, "com.tovaro.velparo/live-translate");
  const engineEnv = await installFakeEngine(dataHome, { speechServer: true });
  speechServer = fakeEnginePaths(dataHome).speech;
  // A private sound server whose default sink is a null sink, for the capture.
  pulseHome = await mkdtemp(path.join(tmpdir(), "ardevo-pulse-"));
  const socket = path.join(pulseHome, "native");
  pulseEnv = { ...process.env, HOME: pulseHome, XDG_RUNTIME_DIR: pulseHome, PULSE_SERVER: `unix:${socket}` };
  pulse = startChild("pulseaudio", "pulseaudio", [
    "-n", "--daemonize=no", "--exit-idle-time=-1",
    "-L", `module-native-protocol-unix socket=${socket} auth-anonymous=1`,
    "-L", "module-null-sink sink_name=speakers format=float32le rate=48000 channels=2",
  ], { env: pulseEnv });
  await waitFor("the null sink", async () =>
    spawnSync("pactl", ["list", "short", "sinks"], { env: pulseEnv }).stdout?.toString().includes("speakers"),
  );
  app = await startApp({
    env: {
      PULSE_SERVER: `unix:${socket}`,
      XDG_DATA_HOME: dataHome,
      ...engineEnv,
    },
  });
  const listening = await app.evaluate(
    `const [module] = args;
     const core = await import(module);
     window.__live = [];
     for (const name of ["live-translate://status", "live-translate://bridge", "live-translate://segment"]) {
       await core.listen(name, (m) => window.__live.push([name, m.payload]));
     }
     return true;`,
    [I18N_MODULE],
  );
  assert.equal(listening.error, undefined);
});

after(async () => {
  await app?.stop();
  await pulse?.stop();
  if (pulseHome) await rm(pulseHome, { recursive: true, force: true });
  if (dataHome) await rm(dataHome, { recursive: true, force: true });
});

test("the bridge info names the token, the port and the extension folder beside the program", async () => {
  const info = await app.call("live_translate_bridge_info");
  assert.match(info.value.token, /^[0-9a-f]{64}$/);
  assert.equal(info.value.port, 17962);
  assert.equal(info.value.extensionDir, path.join(path.dirname(process.env.ARDEVO_E2E_BINARY), "extension"));
  const again = await app.call("live_translate_bridge_info");
  assert.equal(again.value.token, info.value.token);
});

test("two starts at once give one session, and captions become translated segments", async () => {
  const starts = await app.evaluate(
    `const [module, root] = args;
     const { invoke } = await import(module);
     const options = { mode: "captions" };
     return await Promise.all([invoke("live_translate_start", { root, options }),
                               invoke("live_translate_start", { root, options })]);`,
    [I18N_MODULE, root],
    60_000,
  );
  assert.equal(starts.error, undefined);
  assert.deepEqual(starts.value, [null, null]);
  await waitFor("listening", async () => (await eventsNamed("live-translate://status")).some((s) => s.phase === "listening"));
  const statuses = await eventsNamed("live-translate://status");
  assert.deepEqual(statuses.map((s) => s.phase), ["starting", "listening"]);
  assert.equal(statuses[1].message, "Waiting for YouTube captions");
  assert.equal((await app.call("live_translate_info", { root })).value.running, true);

  const { token } = (await app.call("live_translate_bridge_info")).value;
  const refused = await post({ text: "nobody", video_id: "v" }, "wrong");
  assert.equal(refused.status, 401);
  assert.deepEqual(await refused.json(), { ok: false });
  assert.equal((await post({ text: "nobody", video_id: "v" })).status, 401);

  const accepted = await post({ text: "Hello there. How are you", video_id: "v" }, token);
  assert.equal(accepted.status, 200);
  assert.equal(accepted.headers.get("access-control-allow-origin"), "*");
  await waitFor("the translated final line", async () =>
    (await eventsNamed("live-translate://segment")).some((s) => s.translation === "訳:Hello there."),
  );
  const segments = await eventsNamed("live-translate://segment");
  const final = segments.find((s) => s.isFinal && s.source === "Hello there.");
  assert.deepEqual(final, { id: final.id, origin: "youtube", source: "Hello there.", translation: null, isFinal: true });
  assert.ok(segments.some((s) => s.source === "How are you" && !s.isFinal));

  const notices = await eventsNamed("live-translate://bridge");
  assert.deepEqual(
    notices.map((n) => n.kind),
    ["error", "caption"],
    "two refused posts within a second give one notice",
  );
  assert.equal(notices[1].message, "Receiving YouTube captions");

  assert.equal((await post({ text: "bad" }, token)).status, 400);
  const stopped = await app.call("live_translate_stop");
  assert.equal(stopped.value, null);
  await waitFor("stopped", async () => (await eventsNamed("live-translate://status")).some((s) => s.phase === "stopped"));
  // The open line is published as the bridge ends.
  await waitFor("the flushed line", async () =>
    (await eventsNamed("live-translate://segment")).some((s) => s.isFinal && s.source === "How are you"),
  );
  await waitFor("the port released", async () => !(await canConnect(17962)));
  assert.equal((await app.call("live_translate_info", { root })).value.running, false);
});

// The process started from this path, found by its executable link.
function pidOf(executable) {
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) === executable) return Number(entry);
    } catch {}
  }
  return null;
}

test("audio mode: speech on the null sink becomes translated lines; a lost speech server ends it after five reconnections", async () => {
  await app.evaluate("window.__live.length = 0; return true;");
  const started = await app.call("live_translate_start", { options: { mode: "audio" } });
  assert.equal(started.error, undefined);
  await waitFor("listening", async () => (await eventsNamed("live-translate://status")).some((s) => s.phase === "listening"));
  assert.equal((await eventsNamed("live-translate://status"))[1].message, "Listening to PC audio");

  const wav = path.join(pulseHome, "speech.wav");
  assert.equal(spawnSync("espeak-ng", ["-w", wav, "Hello there. This is a live translation test."]).status, 0);
  const played = spawnSync("paplay", ["-d", "speakers", wav], { env: pulseEnv });
  assert.equal(played.status, 0, String(played.stderr));
  await waitFor("a translated line heard from the sink", async () =>
    (await eventsNamed("live-translate://segment")).some((s) => s.isFinal && s.translation?.startsWith("訳:")),
    20_000,
  );
  const segments = await eventsNamed("live-translate://segment");
  const final = segments.find((s) => s.isFinal && s.origin === "audio");
  assert.match(final.source, /^hello there/);
  assert.ok(segments.some((s) => s.id === final.id && s.translation === `訳:${final.source}`));

  // The speech server goes away: one lost connection and five refusals.
  const speech = pidOf(speechServer);
  assert.ok(speech, "the fake speech server runs");
  process.kill(speech, "SIGKILL");
  await waitFor("the error", async () => (await eventsNamed("live-translate://status")).some((s) => s.phase === "error"), 20_000);
  const statuses = await eventsNamed("live-translate://status");
  assert.deepEqual(statuses.map((s) => s.phase), ["starting", "listening", "error"]);
  assert.match(statuses[2].message, /^Couldn't connect to speech recognition: IO error: /);
  const reconnects = app.app.output.split("\n").filter((line) => line.startsWith("[live-translate] reconnecting after: "));
  assert.equal(reconnects.length, 5);
  // A killed server's socket ends with a close, or with a reset when our
  // audio was still unread in it.
  assert.match(reconnects[0],
    /^\[live-translate\] reconnecting after: (Lost the connection to speech recognition|IO error: Connection reset by peer)$/);
  assert.equal((await app.call("live_translate_info")).value.running, false);
});
