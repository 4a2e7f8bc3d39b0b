// The rule that decides whether a second of listening counts as study, the
// day keys, and the readers of the stored study objects. No DOM, no storage.

export const INPUT_IDLE_LIMIT_MS = 1_200_000;
export const AFTER_PAUSE_MS = 300_000;
export const AFTER_STUDY_ACTION_MS = 60_000;
// A tick gap longer than this (sleep, a stalled page) is dropped whole.
export const LONGEST_TICK_SECONDS = 30;

// The local day of the last key made, as [start, end) in milliseconds. The
// first local-time calculation of each task makes the engine look up the
// time zone again (about a quarter of a millisecond), and the study tick asks
// for the day every second. The span ends at most ten minutes after it was
// made, so a changed time zone is taken within ten minutes.
const DAY_KEY_REUSE_MS = 600_000;
let lastDay = { key: "", start: 0, end: 0 };

export function study_date_key(time = Date.now()) {
  if (time >= lastDay.start && time < lastDay.end) return lastDay.key;
  const date = new Date(time);
  const [year, month, day] = [date.getFullYear(), date.getMonth(), date.getDate()];
  const two = (n) => String(n).padStart(2, "0");
  const key = `${year}-${two(month + 1)}-${two(day)}`;
  if (!Number.isFinite(time)) return key;
  lastDay = {
    key,
    start: Math.max(new Date(year, month, day).getTime(), time - DAY_KEY_REUSE_MS),
    end: Math.min(new Date(year, month, day + 1).getTime(), time + DAY_KEY_REUSE_MS),
  };
  return key;
}

export function is_study_counting({
  playing,
  visible,
  lastInteractionAt = 0,
  lastStudyActionAt = 0,
  pausedAt = 0,
  now = Date.now(),
}) {
  if (playing) return now - lastInteractionAt < INPUT_IDLE_LIMIT_MS;
  if (!visible) return false;
  if (pausedAt > 0 && now >= pausedAt && now - pausedAt < AFTER_PAUSE_MS) return true;
  return now - lastStudyActionAt < AFTER_STUDY_ACTION_MS;
}

// Seconds to add for one tick, or 0 when the gap is not counted.
export function tickSeconds(elapsedSeconds, counting) {
  if (!counting || !(elapsedSeconds > 0) || elapsedSeconds > LONGEST_TICK_SECONDS) return 0;
  return elapsedSeconds;
}

function parseObject(text) {
  if (text == null) return {};
  try {
    const value = JSON.parse(text);
    return value && typeof value === "object" && !Array.isArray(value) ? value : {};
  } catch {
    return {};
  }
}

export function parseStudySeconds(text) {
  const result = {};
  for (const [day, seconds] of Object.entries(parseObject(text))) {
    if (typeof seconds === "number" && Number.isFinite(seconds) && seconds > 0) result[day] = seconds;
  }
  return result;
}

export function parseStudyFiles(text) {
  const result = {};
  for (const [day, list] of Object.entries(parseObject(text))) {
    if (!Array.isArray(list)) continue;
    const files = [];
    for (const item of list) {
      if (!item || typeof item !== "object" || Array.isArray(item) || typeof item.name !== "string") continue;
      files.push({
        path: typeof item.path === "string" ? item.path : null,
        name: item.name,
        folder: typeof item.folder === "string" ? item.folder : "",
      });
    }
    if (files.length > 0) result[day] = files;
  }
  return result;
}

export function parseGoalMinutesText(text) {
  const value = Number(text);
  return text != null && text !== "" && Number.isFinite(value) && value > 0 ? value : 0;
}

export function studyFileIdentity(file) {
  return file.path ?? `${file.folder}/${file.name}`;
}

// The two objects after adding `seconds` and `file` to `day`; the inputs are
// left as they were.
export function withStudyAdded(secondsByDay, filesByDay, day, seconds, file) {
  const nextSeconds = { ...secondsByDay };
  const nextFiles = { ...filesByDay };
  if (seconds > 0) nextSeconds[day] = (nextSeconds[day] ?? 0) + seconds;
  if (file) {
    const list = nextFiles[day] ?? [];
    const identity = studyFileIdentity(file);
    if (!list.some((entry) => studyFileIdentity(entry) === identity)) nextFiles[day] = [...list, file];
  }
  return { seconds: nextSeconds, files: nextFiles };
}

// The file recorded for a tick: an audio file named by its path, or by the
// shown title when there is no path; null when nothing usable is left.
export function studyFileOf(path, title, isAudioName) {
  const fromPath = path ? path.split(/[\\/]/).pop() : title;
  const name = (fromPath ?? "").trim();
  if (!name || !isAudioName(name)) return null;
  if (!path) return { path: null, name, folder: "" };
  const parts = path.split(/[\\/]/).filter((part) => part !== "");
  return { path, name, folder: parts.length >= 2 ? parts[parts.length - 2] : "" };
}
