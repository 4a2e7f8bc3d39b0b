// The stored study objects, shared by every window through local storage.
// Each addition reads, changes and writes the whole objects; the windows take
// turns through one Web Lock so that two windows counting at once never write
// over each other's seconds.
import { parseGoalMinutesText, parseStudyFiles, parseStudySeconds, withStudyAdded } from "./rules.js";

export const STUDY_TIME_KEY = "videoplayer.audioStudyTime.v1";
export const STUDY_FILES_KEY = "videoplayer.audioStudyFiles.v1";
export const STUDY_LAST_COUNTED_KEY = "videoplayer.studyLastCountedAt.v1";
export const STUDY_GOAL_MINUTES_KEY = "videoplayer.studyGoalMinutes.v1";
const STUDY_LOCK = "videoplayer.studyTime";

function readKey(key) {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

// A refused write (a full quota above all) loses that second; the tick goes
// on. The first of a run of refused writes is handed to the window's
// reporter, so that lost study time never passes unnoticed.
let reportFailure = () => {};
let failing = false;

// report(error): called once for each run of refused writes, until a write
// succeeds again.
export function reportStudyWriteFailuresWith(report) {
  reportFailure = report;
}

// Answers the storage's refusal, or null when the value was stored.
function writeKey(key, value) {
  try {
    localStorage.setItem(key, value);
    return null;
  } catch (error) {
    return error;
  }
}

function noteWrites(errors) {
  const refused = errors.find((error) => error !== null);
  if (refused === undefined) {
    failing = false;
  } else if (!failing) {
    failing = true;
    reportFailure(refused);
  }
}

// Years of records make the stored texts hundreds of kilobytes, read on
// every tick: each text is parsed once and its object reused until the text
// changes. `canonical` tells whether the text is already what writing the
// object back would store. The objects handed out are shared: never changed
// in place.
function parsedCache(parse) {
  let entry = null;
  return {
    read(text) {
      if (entry === null || text !== entry.text) {
        const value = parse(text);
        entry = { text, value, canonical: text !== null && JSON.stringify(value) === text };
      }
      return entry;
    },
    // After `text`, made from `value`, has been stored.
    stored(text, value) {
      entry = { text, value, canonical: true };
    },
  };
}

const secondsCache = parsedCache(parseStudySeconds);
const filesCache = parsedCache(parseStudyFiles);

export function read_study_seconds() {
  return secondsCache.read(readKey(STUDY_TIME_KEY)).value;
}

export function read_study_files() {
  return filesCache.read(readKey(STUDY_FILES_KEY)).value;
}

export function read_study_goal_minutes() {
  return parseGoalMinutesText(readKey(STUDY_GOAL_MINUTES_KEY));
}

export function readLastCountedAt() {
  const value = Number(readKey(STUDY_LAST_COUNTED_KEY));
  return Number.isFinite(value) ? value : 0;
}

// Writes `value` under `key` and keeps it as the parsed form of its text;
// answers the storage's refusal or null.
function store(key, cache, value) {
  const text = JSON.stringify(value);
  const refused = writeKey(key, text);
  if (refused === null) cache.stored(text, value);
  return refused;
}

// The files text is written only when it changes: most ticks count a file
// already listed for the day, and storing the same text again changes nothing.
function addNow(day, seconds, file) {
  const files = filesCache.read(readKey(STUDY_FILES_KEY));
  const next = withStudyAdded(read_study_seconds(), files.value, day, seconds, file);
  const filesChanged = !files.canonical || next.files[day] !== files.value[day];
  noteWrites([
    store(STUDY_TIME_KEY, secondsCache, next.seconds),
    filesChanged ? store(STUDY_FILES_KEY, filesCache, next.files) : null,
    writeKey(STUDY_LAST_COUNTED_KEY, String(Date.now())),
  ]);
  return next;
}

// Answers the two objects as written.
export async function add_study_seconds(day, seconds, file = null) {
  const locks = globalThis.navigator?.locks;
  if (!locks) return addNow(day, seconds, file);
  return locks.request(STUDY_LOCK, () => addNow(day, seconds, file));
}

// Calls `changed` when another window changes the seconds or the files.
export function watchStudyStore(changed) {
  window.addEventListener("storage", (event) => {
    if (event.key === STUDY_TIME_KEY || event.key === STUDY_FILES_KEY || event.key === null) changed();
  });
}
