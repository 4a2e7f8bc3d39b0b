// Transcription in the real application, driven through the page's command
// interface: readiness, a first job that downloads the generated model from
// a local server and transcribes a generated video on the CPU, and a GPU job
// that downloads its program (the fake GPU program, set to fail) and hands
// over to the CPU. The application runs from a copy without the GPU program
// beside it, so that the program is looked for in the runtime folder and
// downloaded.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, test } from "node:test";
import { I18N_MODULE, startApp } from "./lib/harness.mjs";
import { ffmpeg } from "./lib/fixtures.mjs";
import { appWithoutGpuProgram, fakeGpuProgram } from "./lib/gpu-program.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
let folder;
let app;
let host;
let modelRequests = 0;
let programRequests = 0;

before(async () => {
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-transcription-"));
  const model = path.join(folder, "model.bin");
  execFileSync(path.join(here, "..", "..", "tools", "make_test_whisper_model"), [model]);
  const modelBytes = await readFile(model);
  const programBytes = Buffer.from(`#!/bin/sh\nexec '${fakeGpuProgram()}' "$@"\n`);
  host = createServer((request, response) => {
    const bytes = request.url === "/model.bin" ? modelBytes : programBytes;
    if (request.url === "/model.bin") modelRequests += 1;
    else programRequests += 1;
    response.writeHead(200, { "Content-Length": bytes.length });
    response.end(bytes);
  });
  await new Promise((resolve) => host.listen(0, "127.0.0.1", resolve));
  const base = `http://127.0.0.1:${host.address().port}`;
  const binary = await appWithoutGpuProgram(folder);
  ffmpeg("-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-f", "lavfi", "-i", "sine=frequency=300:sample_rate=44100",
    "-t", "3", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path.join(folder, "clip.mp4"));
  app = await startApp({
    binary,
    env: {
      ARDEVO_GPU_PROBE: "present",
      ARDEVO_WHISPER_MODEL_URL: `${base}/model.bin`,
      ARDEVO_GPU_PROGRAM_URL: `${base}/trelvox`,
      ARDEVO_GPU_PROGRAM_SHA256: createHash("sha256").update(programBytes).digest("hex"),
      FAKE_GPU_PROGRAM_SCRIPT: "out PROGRESS 5\nerr no usable device\nexit 1",
    },
  });
  // A job on the CPU with the generated model takes some seconds.
  await app.session.setScriptTimeout(180_000);
});

after(async () => {
  await app?.stop();
  host?.close();
  if (folder) await rm(folder, { recursive: true, force: true });
});

// Starts a job from the page and gathers its events up to the final one.
async function transcribe(args) {
  const result = await app.evaluate(
    `const [module, named] = args;
     const core = await import(module);
     const events = [];
     const stop = await core.listen("transcript-progress", (m) => events.push(m.payload));
     let answer;
     try {
       answer = { value: await core.invoke("start_transcript", named) };
     } catch (error) {
       answer = { error: String(error?.message ?? error) };
     }
     const deadline = Date.now() + 150000;
     while (answer.error === undefined && !events.some((e) => e.done) && Date.now() < deadline) {
       await new Promise((r) => setTimeout(r, 50));
     }
     // A late event would show within one estimator period.
     await new Promise((r) => setTimeout(r, 700));
     stop();
     // Key order as the page received it (the driver's answer may reorder).
     const keys = events.map((e) => Object.keys(e).join(","));
     const segmentKeys = (events.at(-1)?.segments ?? []).map((s) => Object.keys(s).join(","));
     return { answer, events, keys, segmentKeys };`,
    [I18N_MODULE, args],
    170_000,
  );
  assert.equal(result.error, undefined);
  return result.value;
}

// "phase message" up to the CPU estimator's first line.
const steps = (events) => {
  const out = [];
  for (const event of events) {
    if (event.message.startsWith("Transcribing… 0%")) break;
    out.push(`${event.phase} ${event.message}`);
  }
  return out;
};

test("readiness before the first job: GPU offered, neither program nor model yet", async () => {
  const answer = await app.call("check_transcript_ready");
  assert.deepEqual(answer, { value: { gpuOption: true, gpuHelperReady: false, modelReady: false, hasGpu: true } });
  const keys = await app.evaluate(
    `const { invoke } = await import(args[0]);
     return Object.keys(await invoke("check_transcript_ready")).join(",");`,
    [I18N_MODULE],
  );
  assert.equal(keys.value, "gpuOption,gpuHelperReady,modelReady,hasGpu");
});

test("a first job downloads the model, transcribes the video on the CPU and ends with the segments", async () => {
  const { answer, events, keys, segmentKeys } = await transcribe({ input: path.join(folder, "clip.mp4"), language: "en" });
  assert.deepEqual(answer, { value: null });
  assert.ok(keys.every((k) => k === "phase,message,percent,done,error,segments"), keys.join(" / "));
  assert.ok(segmentKeys.every((k) => k === "start,end,text"));
  const seen = steps(events);
  assert.equal(seen[0], "prepare Preparing…");
  assert.equal(seen[1], "download Downloading the AI model…");
  assert.match(seen[2], /^download Downloading the AI model… \(\d+ MB\)$/);
  assert.deepEqual(seen.slice(-3), ["extract Extracting audio…", "transcribe Transcribing…", "load Loading the AI model…"]);
  const last = events.at(-1);
  assert.equal(events.filter((e) => e.done).length, 1, "one final event, and it is the last");
  assert.equal(last.phase, "done");
  assert.equal(last.message, "Transcription finished");
  assert.equal(last.percent, 100);
  assert.equal(last.error, null);
  assert.ok(Array.isArray(last.segments));
  for (const segment of last.segments) {
    assert.ok(segment.start <= segment.end && segment.end <= 3.5);
  }
  assert.equal(modelRequests, 1);
  const ready = await app.call("check_transcript_ready");
  assert.equal(ready.value.modelReady, true);
});

test("a GPU job downloads its program, which fails, and carries on on the CPU; bad starts are refused", async () => {
  const { answer, events } = await transcribe({ input: path.join(folder, "clip.mp4"), language: "en", device: "gpu" });
  assert.deepEqual(answer, { value: null });
  assert.deepEqual(steps(events), [
    "prepare Preparing…",
    "extract Extracting audio…",
    "download Downloading the GPU transcription program… (0 MB)",
    "transcribe Loading the AI model on the GPU…",
    "transcribe Transcribing on the GPU… 5% (0:00 elapsed)",
    "transcribe The GPU didn't work, so the CPU carries on…",
    "transcribe Transcribing…",
    "load Loading the AI model…",
  ]);
  assert.equal(events.at(-1).phase, "done");
  assert.equal(events.filter((e) => e.done).length, 1);
  assert.equal(modelRequests, 1, "the model is downloaded once");
  assert.equal(programRequests, 1);
  assert.equal((await app.call("check_transcript_ready")).value.gpuHelperReady, true);

  const refused = await app.call("start_transcript", { input: path.join(folder, "clip.mp4"), language: "EN" });
  assert.match(refused.error, /^Only English, Korean/);
  const missing = await transcribe({ input: path.join(folder, "missing.mp4"), language: "en" });
  assert.equal(missing.events.at(-1).error, "Audio extraction failed");
});
