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

export function read_study_seconds() {
  return parseStudySeconds(readKey(STUDY_TIME_KEY));
}

export function read_study_files() {
  return parseStudyFiles(readKey(STUDY_FILES_KEY));
}

export function read_study_goal_minutes() {
  return parseGoalMinutesText(readKey(STUDY_GOAL_MINUTES_KEY));
}

export function readLastCountedAt() {
  const value = Number(readKey(STUDY_LAST_COUNTED_KEY));
  return Number.isFinite(value) ? value : 0;
}

function addNow(day, seconds, file) {
  const next = withStudyAdded(read_study_seconds(), read_study_files(), day, seconds, file);
  noteWrites([
    writeKey(STUDY_TIME_KEY, JSON.stringify(next.seconds)),
    writeKey(STUDY_FILES_KEY, JSON.stringify(next.files)),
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
