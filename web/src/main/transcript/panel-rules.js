// The transcription panel's rules without the page: the stored choices, the
// estimate and readiness texts, which progress events belong to this page's
// job, and the speed record. Texts are the Japanese keys; `translate` puts
// them into the page language.

export const LANGUAGE_KEY = "videoplayer.transcriptLanguage.v1";
export const DEVICE_KEY = "videoplayer.transcriptDevice.v1";
export const SPEED_KEY = "videoplayer.transcriptSpeed.v1";

export const LANGUAGES = [
  ["en", "英語"], ["ko", "韓国語"], ["es", "スペイン語"], ["de", "ドイツ語"], ["fr", "フランス語"],
  ["it", "イタリア語"], ["pt", "ポルトガル語"], ["ja", "日本語"], ["zh", "中国語"],
];
const CODES = new Set(LANGUAGES.map(([code]) => code));

// The stored language when it names one of the radios, else null.
export function storedLanguage(text) {
  return CODES.has(text) ? text : null;
}

// The language a start sends: the radio's value when known, else English.
export function startLanguage(value) {
  return CODES.has(value) ? value : "en";
}

export function storedDevice(text) {
  return text === "gpu" ? "gpu" : "cpu";
}

// {cpu?, gpu?}: seconds of work per second of audio; unreadable is empty.
export function parseSpeed(text) {
  try {
    const value = JSON.parse(text);
    return value !== null && typeof value === "object" && !Array.isArray(value) ? value : {};
  } catch {
    return {};
  }
}

// The duration text of s seconds.
export function durationText(seconds, translate) {
  const n = Math.max(1, Math.round(seconds));
  if (n < 60) return translate("{0}秒", n);
  const minutes = Math.floor(n / 60);
  const rest = n % 60;
  return rest === 0 || minutes >= 10 ? translate("{0}分", minutes) : translate("{0}分{1}秒", minutes, rest);
}

// The lines of #transcript-estimate.
export function estimateLines(speed, device, mediaDuration, translate, formatTime) {
  const ratio = speed?.[device];
  if (typeof ratio === "number" && Number.isFinite(ratio)) {
    const lines = [translate("このPCでの目安：音声1分あたり約{0}かかります。", durationText(ratio * 60, translate))];
    if (Number.isFinite(mediaDuration) && mediaDuration > 0) {
      lines.push(
        translate("この音声（{0}）は、約{1}で終わる見込みです。", formatTime(mediaDuration), durationText(ratio * mediaDuration, translate)),
      );
    }
    return lines;
  }
  return [
    device === "gpu"
      ? translate("はじめは1〜3分ほどの短い音声で試すのがおすすめです。")
      : translate("CPUだけのPCでは、文字起こしに時間がかかります。はじめは1〜3分ほどの短い音声で試すのがおすすめです。また、文字起こしは裏で進むので、その間もアプリを使えます。"),
  ];
}

// The lines of #transcript-ready-notice from `TranscriptReadiness`.
export function readinessLines(readiness, device, translate) {
  const lines = [];
  if (readiness?.modelReady === false) {
    lines.push(translate("初めての文字起こしでは、AIモデル（Whisper large-v3-turbo・約1.6GB）を最初の1回だけダウンロードします。回線によっては数分かかります。"));
  }
  if (device === "gpu") {
    lines.push(translate("GPUで処理します。CPUより速く終わります。"));
    if (readiness?.gpuHelperReady === false) {
      lines.push(translate("初めてGPUを使うときは、GPU用の文字起こしプログラムを最初の1回だけダウンロードします。"));
    }
    lines.push(translate("GPUでうまく動かないときは、自動でCPUに切り替えて続けます。"));
  }
  return lines;
}

// This page's job as its progress events show it. Events are broadcast to
// every window and carry no job of their own, so a page takes them only
// from the first "prepare" after its own start call on: earlier events
// belong to a job that ended or to another window's. The job keeps the
// device chosen at its start and the time of that start, which the speed
// record counts from.
//   stage: "idle" | "preparing" (ffmpeg) | "starting" (start sent) | "running"
export const IDLE_JOB = Object.freeze({ stage: "idle", device: "cpu", startedAt: 0 });

export function preparingJob(device, now) {
  return { stage: "preparing", device, startedAt: now };
}

export function startingJob(job) {
  return { ...job, stage: "starting" };
}

// {job, take}: the job after the event, and whether the page shows it.
export function followJob(job, payload) {
  if (!payload || typeof payload !== "object") return { job, take: false };
  if (job.stage === "starting" && payload.phase === "prepare" && payload.done !== true) {
    return { job: { ...job, stage: "running" }, take: true };
  }
  if (job.stage !== "running") return { job, take: false };
  if (payload.done === true) return { job: { ...job, stage: "idle" }, take: true };
  return { job, take: true };
}

// The speed store after a successful job, or null when it stays as it is:
// seconds from the start per second of audio, under the device chosen at the
// start, for at least 10 s of audio.
export function recordedSpeed(speed, job, now, segments) {
  if (!job.startedAt || !Array.isArray(segments) || segments.length === 0) return null;
  const last = segments.at(-1)?.end;
  const audio = typeof last === "number" && Number.isFinite(last) ? last : 0;
  const elapsed = (now - job.startedAt) / 1000;
  if (!(audio >= 10) || !(elapsed > 0)) return null;
  return { ...speed, [job.device]: elapsed / audio };
}

// What the page shows of a running job's event: the bar at the event's
// percent with its message, and the job chip with the percent rounded,
// naming the model download apart from the rest.
export function runningView(payload, translate) {
  const value = Number(payload.percent);
  const percent = Number.isFinite(value) ? value : 0;
  const chip = payload.phase === "download"
    ? translate("AIモデルをダウンロードしています… {0}%", Math.round(percent))
    : translate("文字起こし {0}%", Math.round(percent));
  return { percent, line: String(payload.message ?? ""), chip };
}
