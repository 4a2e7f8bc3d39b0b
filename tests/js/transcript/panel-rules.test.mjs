// The transcription panel's rules: stored choices, the estimate and
// readiness texts, which events belong to this page's job, and the speed.
import assert from "node:assert/strict";
import { test } from "node:test";
import {
  IDLE_JOB, durationText, estimateLines, followJob, parseSpeed, preparingJob, readinessLines,
  recordedSpeed, runningView, startLanguage, startingJob, storedDevice, storedLanguage,
} from "../../../web/src/main/transcript/panel-rules.js";

// Shows the key and its arguments, so that the tests read the choice made.
const t = (key, ...args) => (args.length ? `${key}|${args.join("|")}` : key);
const clock = (s) => `${Math.floor(s / 60)}:${String(Math.floor(s % 60)).padStart(2, "0")}`;

test("stored choices: unknown languages and devices fall back", () => {
  assert.equal(storedLanguage("ko"), "ko");
  for (const value of ["EN", "en-US", "", null, "xx"]) assert.equal(storedLanguage(value), null);
  assert.equal(startLanguage("zh"), "zh");
  assert.equal(startLanguage("klingon"), "en");
  assert.equal(storedDevice("gpu"), "gpu");
  for (const value of ["GPU", "cpu", null, "vulkan"]) assert.equal(storedDevice(value), "cpu");
  assert.deepEqual(parseSpeed('{"cpu":0.5}'), { cpu: 0.5 });
  for (const value of ["", "[1]", "null", "{", null]) assert.deepEqual(parseSpeed(value), {});
});

test("duration texts: seconds, minutes with seconds below ten minutes, whole minutes above", () => {
  const cases = [[0.5, "{0}秒|1"], [59.4, "{0}秒|59"], [60, "{0}分|1"], [90, "{0}分{1}秒|1|30"], [599, "{0}分{1}秒|9|59"], [600, "{0}分|10"], [630, "{0}分|10"]];
  for (const [seconds, text] of cases) assert.equal(durationText(seconds, t), text, `${seconds} s`);
});

test("the estimate uses the measured speed of the chosen device, else the first-use advice", () => {
  assert.deepEqual(estimateLines({ cpu: 0.5 }, "cpu", 600, t, clock), [
    "このPCでの目安：音声1分あたり約{0}かかります。|{0}秒|30",
    "この音声（{0}）は、約{1}で終わる見込みです。|10:00|{0}分|5",
  ]);
  assert.deepEqual(estimateLines({ cpu: 0.5 }, "cpu", NaN, t, clock), ["このPCでの目安：音声1分あたり約{0}かかります。|{0}秒|30"]);
  assert.equal(estimateLines({ cpu: 0.5 }, "gpu", 60, t, clock)[0], "はじめは1〜3分ほどの短い音声で試すのがおすすめです。");
  assert.match(estimateLines({ cpu: "fast" }, "cpu", 60, t, clock)[0], /^CPUだけのPC/);
});

test("readiness notes follow the model, the device and the GPU program", () => {
  assert.deepEqual(readinessLines({ modelReady: true, gpuHelperReady: true }, "cpu", t), []);
  const first = readinessLines({ modelReady: false, gpuHelperReady: false }, "gpu", t);
  assert.equal(first.length, 4);
  assert.match(first[0], /AIモデル/);
  assert.match(first[2], /GPU用の文字起こしプログラム/);
  assert.equal(readinessLines({ modelReady: true, gpuHelperReady: true }, "gpu", t).length, 2);
});

const event = (phase, extra = {}) => ({ phase, message: phase, percent: 50, done: false, error: null, segments: null, ...extra });

function follow(job, events) {
  const taken = [];
  for (const [payload] of events) {
    const step = followJob(job, payload);
    job = step.job;
    if (step.take) taken.push(payload.phase);
  }
  return { job, taken };
}

test("only this page's job moves the panel: events before its prepare or after its end are dropped", () => {
  // A late event of the previous job, then another window's events while
  // ffmpeg was being made ready, then this job.
  let job = preparingJob("cpu", 1);
  ({ job } = follow(job, [[event("transcribe"), 1], [event("prepare"), 2]]));
  assert.equal(job.stage, "preparing");
  job = startingJob(job);
  const { job: after, taken } = follow(job, [
    [event("transcribe"), 3],
    [event("prepare", { percent: 1 }), 4],
    [event("extract"), 5],
    [event("done", { done: true, segments: [] }), 6],
    [event("transcribe"), 7],
  ]);
  assert.deepEqual(taken, ["prepare", "extract", "done"]);
  assert.equal(after.stage, "idle");
  assert.equal(followJob(IDLE_JOB, event("prepare")).take, false);
});

test("the speed counts from the start and is kept under the device chosen then, even after a fall-back", () => {
  const run = (device, events) => follow(startingJob(preparingJob(device, 10_000)), events).job;
  // Model and program downloads, the extraction, then the GPU program fails
  // and the CPU carries on ("load"): all of it counts, and under "gpu".
  const fellBack = run("gpu", [[event("prepare"), 11_000], [event("download"), 12_000], [event("extract"), 60_000],
    [event("transcribe"), 70_000], [event("load"), 91_000], [event("transcribe"), 92_000]]);
  assert.deepEqual([fellBack.device, fellBack.startedAt], ["gpu", 10_000]);
  const cpu = run("cpu", [[event("prepare"), 11_000], [event("load"), 50_000]]);
  assert.deepEqual([cpu.device, cpu.startedAt], ["cpu", 10_000]);

  const segments = [{ start: 0, end: 5, text: "a" }, { start: 5, end: 100, text: "b" }];
  assert.deepEqual(recordedSpeed({ cpu: 2 }, fellBack, 160_000, segments), { cpu: 2, gpu: 1.5 });
  assert.deepEqual(recordedSpeed({ gpu: 0.1 }, cpu, 60_000, segments), { gpu: 0.1, cpu: 0.5 });
  assert.equal(recordedSpeed({}, cpu, 160_000, [{ start: 0, end: 9.9, text: "short" }]), null);
  assert.equal(recordedSpeed({}, cpu, 160_000, []), null);
  assert.equal(recordedSpeed({}, { ...cpu, startedAt: 0 }, 160_000, segments), null);
  assert.equal(recordedSpeed({}, cpu, 10_000, segments), null);
  assert.equal(recordedSpeed({}, IDLE_JOB, 160_000, segments), null);
});

test("a running event shows as it comes: the bar at its percent with its message, the chip at its percent rounded", () => {
  const cases = [
    [event("download", { percent: 12.6, message: "Downloading the AI model… (12.5 MB)" }),
      { percent: 12.6, line: "Downloading the AI model… (12.5 MB)", chip: "AIモデルをダウンロードしています… {0}%|13" }],
    // The estimator's own figure stays in its line; the chip shows the job's.
    [event("transcribe", { percent: 60.6, message: "文字起こし中… 28%（経過 0:20）" }),
      { percent: 60.6, line: "文字起こし中… 28%（経過 0:20）", chip: "文字起こし {0}%|61" }],
    [event("load", { percent: 42, message: "Loading the AI model…" }), { percent: 42, line: "Loading the AI model…", chip: "文字起こし {0}%|42" }],
    [event("extract", { percent: 38.5, message: undefined }), { percent: 38.5, line: "", chip: "文字起こし {0}%|39" }],
    [event("transcribe", { percent: "x" }), { percent: 0, line: "transcribe", chip: "文字起こし {0}%|0" }],
  ];
  for (const [payload, view] of cases) assert.deepEqual(runningView(payload, t), view, JSON.stringify(payload));
});

test("the chip follows each event of the job, also when a phase steps back or after a stop", () => {
  // A GPU job that falls back to the CPU after 70 %: the CPU's model load
  // and first line come lower. A stop changes nothing here: the events that
  // still come show the job running until its last one.
  let job = startingJob(preparingJob("gpu", 1));
  const chips = [];
  for (const [phase, percent] of [["prepare", 1], ["extract", 38], ["transcribe", 70.2], ["transcribe", 45], ["load", 42], ["transcribe", 45.3]]) {
    const step = followJob(job, event(phase, { percent }));
    job = step.job;
    assert.equal(step.take, true, `${phase} ${percent}`);
    chips.push(runningView(event(phase, { percent }), t).chip);
  }
  assert.deepEqual(chips, [1, 38, 70, 45, 42, 45].map((n) => `文字起こし {0}%|${n}`));
  const last = followJob(job, event("error", { done: true, percent: 0, error: "Canceled" }));
  assert.deepEqual([last.take, last.job.stage], [true, "idle"]);
});
