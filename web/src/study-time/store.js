// The stored study objects, shared by every window through local storage.
// Each addition reads, changes and writes the whole objects; the windows take
// turns through one Web Lock so that two windows counting at once never write
// over each other's seconds.
import { parseGoalMinutesText, parseStudyFiles, parseStudySeconds, studyFileIdentity } from "./rules.js";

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

// Adds a batch {day -> {seconds, files}} to the stored objects and writes
// them back; answers the objects as written. Each text is read
// once: every read copies it. The files text is written only when it
// changes: most additions count a file already listed for the day, and
// storing the same text again changes nothing.
function addBatchNow(batch) {
  const files = filesCache.read(readKey(STUDY_FILES_KEY));
  const next = withBatchAdded({ seconds: read_study_seconds(), files: files.value }, batch);
  const filesChanged = !files.canonical || next.files !== files.value;
  noteWrites([
    store(STUDY_TIME_KEY, secondsCache, next.seconds),
    filesChanged ? store(STUDY_FILES_KEY, filesCache, next.files) : null,
    writeKey(STUDY_LAST_COUNTED_KEY, String(Date.now())),
  ]);
  return next;
}

// The objects after adding each day's seconds and files; an object that
// does not change is not copied (most additions count a file already listed).
function withBatchAdded({ seconds, files }, batch) {
  let nextSeconds = null;
  let nextFiles = null;
  for (const [day, entry] of batch) {
    if (entry.seconds > 0) {
      nextSeconds ??= { ...seconds };
      nextSeconds[day] = (nextSeconds[day] ?? 0) + entry.seconds;
    }
    for (const file of entry.files) {
      const list = (nextFiles ?? files)[day] ?? [];
      const identity = studyFileIdentity(file);
      if (list.some((listed) => studyFileIdentity(listed) === identity)) continue;
      nextFiles ??= { ...files };
      nextFiles[day] = [...list, file];
    }
  }
  return { seconds: nextSeconds ?? seconds, files: nextFiles ?? files };
}

const batchOf = (day, seconds, file) => new Map([[day, { seconds, files: file ? [file] : [] }]]);

// Answers the two objects as written.
export async function add_study_seconds(day, seconds, file = null) {
  const locks = globalThis.navigator?.locks;
  const add = () => addBatchNow(batchOf(day, seconds, file));
  return locks ? locks.request(STUDY_LOCK, add) : add();
}

// One window's counting: each counted second is written to the shared
// store at once, under the lock. With years of records the seconds text is
// tens of kilobytes: copying its object and writing it all out again took
// more than the rest of the tick. So the window keeps a view of the store
// in objects of its own, with the texts it was made from; while the store
// still holds those texts (no other window wrote), a second is added to the
// view in place and the new seconds text is made from the old one by
// changing its last member, today's.

// Adds one day's seconds and file to objects this recorder owns, in place;
// answers whether the file was new for the day.
function addInPlace(objects, day, seconds, file) {
  if (seconds > 0) objects.seconds[day] = (objects.seconds[day] ?? 0) + seconds;
  if (!file) return false;
  const list = objects.files[day] ?? [];
  const identity = studyFileIdentity(file);
  if (list.some((listed) => studyFileIdentity(listed) === identity)) return false;
  objects.files[day] = [...list, file];
  return true;
}

// The JSON text of a seconds object after `day` became `value`, made from
// the object's text before: the day's member is the last one, or a new one
// that goes last. Null when the text does not end that way (then the whole
// object is written out).
export function secondsTextWith(text, day, value) {
  if (typeof text !== "string" || !text.endsWith("}")) return null;
  const member = `${JSON.stringify(day)}:`;
  const at = text.lastIndexOf(member);
  if (at < 0) return `${text.slice(0, -1)}${text === "{}" ? "" : ","}${member}${JSON.stringify(value)}}`;
  if (text[at - 1] !== "," && text[at - 1] !== "{") return null;
  if (!/^[0-9.eE+-]+$/.test(text.slice(at + member.length, -1))) return null;
  return `${text.slice(0, at + member.length)}${JSON.stringify(value)}}`;
}

// `watch(changed)` calls `changed` when another window changed the store;
// outside a page nothing else writes it.
const watchOtherWindows = (changed) => {
  if (typeof window !== "undefined") watchStudyStore(changed);
};

export function createStudyRecorder({ watch = watchOtherWindows } = {}) {
  // day -> { seconds, files }: the additions not written yet (waiting for
  // the lock), in their order; `newFiles` tells that a file was new there.
  let pending = new Map();
  let newFiles = false;
  // {secondsText, filesText, filesCanonical, objects}: the stored texts the
  // view was made from, and the view itself: the stored objects with the
  // additions not written yet. Made again only after another window wrote
  // (its storage event comes before any handler of the window's own can
  // ask, and a write finds a change whose event is still to come).
  let view = null;
  watch(() => {
    view = null;
  });

  function current() {
    if (view === null) {
      const secondsText = readKey(STUDY_TIME_KEY);
      const files = filesCache.read(readKey(STUDY_FILES_KEY));
      const objects = { seconds: { ...secondsCache.read(secondsText).value }, files: { ...files.value } };
      for (const [day, entry] of pending) {
        addInPlace(objects, day, entry.seconds, null);
        for (const file of entry.files) if (addInPlace(objects, day, 0, file)) newFiles = true;
      }
      view = { secondsText, filesText: files.text, filesCanonical: files.canonical, objects };
    }
    return view.objects;
  }

  // Writes every addition still waiting, as one batch: the view, which
  // holds them, goes to the store.
  function writePending() {
    if (pending.size === 0) return;
    if (view !== null && (readKey(STUDY_TIME_KEY) !== view.secondsText || readKey(STUDY_FILES_KEY) !== view.filesText)) {
      view = null;
    }
    const { seconds, files } = current();
    const days = [...pending.keys()];
    const writeFiles = newFiles || !view.filesCanonical;
    pending = new Map();
    newFiles = false;
    const secondsText =
      (days.length === 1 && secondsTextWith(view.secondsText, days[0], seconds[days[0]])) || JSON.stringify(seconds);
    const filesText = writeFiles ? JSON.stringify(files) : view.filesText;
    const refused = [
      writeKey(STUDY_TIME_KEY, secondsText),
      writeFiles ? writeKey(STUDY_FILES_KEY, filesText) : null,
      writeKey(STUDY_LAST_COUNTED_KEY, String(Date.now())),
    ];
    noteWrites(refused);
    // A refused write loses that second: the view is made again from the store.
    if (refused.some((error) => error !== null)) view = null;
    else Object.assign(view, { secondsText, filesText, filesCanonical: true });
  }

  // Writes the additions still waiting; the ones made while the lock is
  // awaited go with them. Without the lock when the page is going away: a
  // lock's callback may then never run.
  async function flush({ locked = true } = {}) {
    if (pending.size === 0) return current();
    const locks = globalThis.navigator?.locks;
    if (locked && locks) await locks.request(STUDY_LOCK, writePending);
    else writePending();
    return current();
  }

  return {
    // Adds and writes; answers the objects as this window sees them.
    async add(day, seconds, file = null) {
      const objects = current();
      const entry = pending.get(day) ?? { seconds: 0, files: [] };
      if (seconds > 0) entry.seconds += seconds;
      const identity = file ? studyFileIdentity(file) : null;
      if (file && !entry.files.some((listed) => studyFileIdentity(listed) === identity)) entry.files.push(file);
      pending.set(day, entry);
      if (addInPlace(objects, day, seconds, file)) newFiles = true;
      return flush();
    },
    flush,
    current,
    // The objects made again from the store: for a window's own readers
    // that must see what was stored by means other than a recorder.
    reload() {
      view = null;
      return current();
    },
  };
}

// Calls `changed` when another window changes the seconds or the files.
export function watchStudyStore(changed) {
  window.addEventListener("storage", (event) => {
    if (event.key === STUDY_TIME_KEY || event.key === STUDY_FILES_KEY || event.key === null) changed();
  });
}
