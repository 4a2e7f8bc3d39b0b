// The transcription panel's rules: stored choices, the estimate and
// readiness texts, which events belong to this page's job, and the speed.
import assert from "node:assert/strict";
import { test } from "node:test";
import {
  IDLE_JOB, chipText, durationText, estimateLines, followJob, nextFigure, panelLine, parseSpeed, preparingJob, readinessLines,
  recordedSpeed, runningView, startLanguage, startingJob, stoppingJob, storedDevice, storedLanguage,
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

test("the chip names the model download apart from the transcription", () => {
  assert.equal(chipText({ phase: "download", percent: 12.6 }, 13, t), "AIモデルをダウンロードしています… {0}%|13");
  assert.equal(chipText({ phase: "load", percent: 42 }, 45, t), "文字起こし {0}%|45");
});

test("one figure per job: the overall percent, rounded, clamped and never lowered", () => {
  const cases = [[0, 12.6, 13], [13, 12, 13], [45, 42, 45], [45, 58.4, 58], [58, 140, 100], [20, -5, 20], [20, "x", 20], [20, null, 20]];
  for (const [figure, percent, next] of cases) assert.equal(nextFigure(figure, percent), next, `${figure} then ${percent}`);

  // A CPU job: the job's "transcribe" line at 45, the model load at 42, then
  // the estimator; a GPU job falling back to the CPU after 70 %.
  const figures = (device, percents) => {
    let job = startingJob(preparingJob(device));
    const shown = [];
    for (const [phase, percent] of percents) {
      job = followJob(job, event(phase, { percent }), 1).job;
      shown.push(job.figure);
    }
    return shown;
  };
  assert.deepEqual(figures("cpu", [["prepare", 1], ["extract", 38], ["transcribe", 45], ["load", 42], ["transcribe", 45], ["transcribe", 57.6]]),
    [1, 38, 45, 45, 45, 58]);
  assert.deepEqual(figures("gpu", [["prepare", 1], ["transcribe", 70.2], ["transcribe", 45], ["load", 42], ["transcribe", 71]]),
    [1, 70, 70, 70, 71]);
});

test("the panel's line carries the job's figure in place of the recognition's own", () => {
  const cases = [
    ["文字起こし中… 23%（経過 0:20）", 58, "文字起こし中… 58%（経過 0:20）"],
    ["Transcribing on the GPU… 7% (0:03 elapsed)", 49, "Transcribing on the GPU… 49% (0:03 elapsed)"],
    ["Downloading the AI model… (12.5 MB)", 9, "Downloading the AI model… (12.5 MB)"],
    ["Extracting audio…", 38, "Extracting audio…"],
    [undefined, 1, ""],
  ];
  for (const [message, figure, line] of cases) assert.equal(panelLine(message, figure), line, String(message));
});

test("once stopping, every later event keeps the stopping texts and the figure", () => {
  let job = followJob(startingJob(preparingJob("cpu")), event("prepare", { percent: 1 }), 1).job;
  job = followJob(job, event("transcribe", { percent: 58, message: "Transcribing… 23% (0:20 elapsed)" }), 2).job;
  assert.deepEqual(runningView(job, event("transcribe", { percent: 58, message: "Transcribing… 23% (0:20 elapsed)" }), t),
    { figure: 58, line: "Transcribing… 58% (0:20 elapsed)", chip: "文字起こし {0}%|58" });
  job = stoppingJob(job);
  const later = event("transcribe", { percent: 61, message: "Transcribing… 29% (0:23 elapsed)" });
  job = followJob(job, later, 3).job;
  assert.deepEqual(runningView(job, later, t), { figure: 61, line: "キャンセルしています…", chip: "中止しています…" });
  const last = followJob(job, event("error", { done: true, percent: 0, error: "Canceled" }), 4);
  assert.deepEqual([last.take, last.job.stage], [true, "idle"]);
});
