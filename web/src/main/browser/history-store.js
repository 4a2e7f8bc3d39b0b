// The play history of audio files, shared by every player window through
// local storage: newest first, one entry per key, at most 100 entries.

export const HISTORY_KEY = "videoplayer.audioHistory.v1";
export const HISTORY_LIMIT = 100;

// The path, or the name for a file opened without a path; compared exactly.
export function historyKey(entry) {
  return entry.path !== null ? entry.path : entry.name;
}

function parsed(text) {
  if (typeof text !== "string") return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

// The stored list as it is: elements without a string name are dropped, a
// missing path becomes null and a missing time becomes `now`.
export function parseHistory(text, now) {
  const value = parsed(text);
  if (!Array.isArray(value)) return [];
  return value
    .filter((item) => item !== null && typeof item === "object" && typeof item.name === "string")
    .map((item) => ({
      path: typeof item.path === "string" ? item.path : null,
      name: item.name,
      playedAt: typeof item.playedAt === "number" ? item.playedAt : now,
    }));
}

// The list with `entry` first and every older entry of the same key removed.
export function withHistoryEntry(list, entry) {
  const key = historyKey(entry);
  const rest = list.filter((item) => historyKey(item) !== key);
  return [entry, ...rest].slice(0, HISTORY_LIMIT);
}

export function readHistory(storage, now = Date.now()) {
  try {
    return parseHistory(storage?.getItem(HISTORY_KEY), now);
  } catch {
    return [];
  }
}

// Answers false when the store refused the write (the change is then lost).
export function writeHistory(storage, list) {
  try {
    storage?.setItem(HISTORY_KEY, JSON.stringify(list));
    return true;
  } catch {
    return false;
  }
}

const RESUME_FROM = 3;

// The progress line of the newest entry, from its stored audio session
// ({time, duration (only when known), finished} or null): a text key and its
// arguments.
export function historyProgress(session, formatClock) {
  if (!session) return { key: "はじめから", args: [] };
  if (session.time >= RESUME_FROM) {
    if (typeof session.duration === "number") {
      return { key: "{0} / {1} まで", args: [formatClock(session.time), formatClock(session.duration)] };
    }
    return { key: "{0} まで", args: [formatClock(session.time)] };
  }
  if (session.finished) return { key: "最後まで聞きました", args: [] };
  return { key: "はじめから", args: [] };
}

export function resumeLabel(session) {
  return session && session.time >= RESUME_FROM ? "続きから再生" : "もう一度再生";
}

// Date parts of a history time: the year only when it is not this year.
export function historyDateOptions(playedAt, now) {
  const options = { month: "numeric", day: "numeric", weekday: "short", hour: "numeric", minute: "2-digit" };
  if (new Date(playedAt).getFullYear() !== new Date(now).getFullYear()) options.year = "numeric";
  return options;
}
