// Where a file continues when it is opened again: a video's position, an
// audio file's session (position, rate, A-B loop, duration, heard to the end).
// Both stores key a file by its path with slashes turned forward, lower-cased.
import { isValidDuration, snapRate } from "./playback-rules.js";

export const VIDEO_POSITION_KEY = "videoplayer.videoPosition.v1";
export const AUDIO_SESSION_KEY = "videoplayer.audioSession.v1";

const EDGE_SECONDS = 3;
const AUDIO_END_ROOM = 1;
const VIDEO_END_ROOM = 3;

export function pathKey(path) {
  return String(path).replaceAll("\\", "/").toLowerCase();
}

const isObject = (value) => value !== null && typeof value === "object" && !Array.isArray(value);
const nonNegative = (value) => typeof value === "number" && Number.isFinite(value) && value >= 0;

export function readVideoPositionFrom(store, path) {
  if (!isObject(store)) return null;
  const value = store[pathKey(path)];
  return nonNegative(value) ? value : null;
}

// A stored session as the page reads it; null when there is none.
export function readSessionFrom(store, path) {
  if (!isObject(store)) return null;
  const raw = store[pathKey(path)];
  if (!isObject(raw)) return null;
  const session = {
    time: nonNegative(raw.time) ? raw.time : 0,
    rate: snapRate(raw.rate),
    loopStart: nonNegative(raw.loopStart) ? raw.loopStart : null,
    loopEnd: nonNegative(raw.loopEnd) ? raw.loopEnd : null,
    finished: raw.finished === true,
  };
  if (isValidDuration(raw.duration)) session.duration = raw.duration;
  return session;
}

// The record to store. previous: the stored session or null; element:
// {position, duration} when the element has a source and metadata with a
// finite position, else null; loop: the active A-B loop or null.
export function sessionToStore(previous, element, rate, loop) {
  let time = previous?.time ?? 0;
  let duration = previous?.duration;
  let finished = previous?.finished ?? false;
  if (element) {
    const { position, duration: elementDuration } = element;
    const valid = isValidDuration(elementDuration);
    if (valid) duration = elementDuration;
    const nearEnd = valid && position >= elementDuration - EDGE_SECONDS;
    time = position < EDGE_SECONDS || nearEnd ? 0 : position;
    if (nearEnd) finished = true;
    else if (position >= EDGE_SECONDS) finished = false;
  }
  const record = {
    time,
    rate,
    loopStart: loop ? loop.start : null,
    loopEnd: loop ? loop.end : null,
  };
  if (duration !== undefined) record.duration = duration;
  record.finished = finished;
  return record;
}

// Whether a video's position is worth keeping: not in its first or last 3 s.
export function keepsVideoPosition(position, duration) {
  if (position < EDGE_SECONDS) return false;
  return !(isValidDuration(duration) && position >= duration - EDGE_SECONDS);
}

// Whether a pending resume point applies to a file of this duration.
export function resumeApplies(time, duration, kind) {
  if (time === null || !Number.isFinite(duration)) return false;
  const room = kind === "audio" ? AUDIO_END_ROOM : VIDEO_END_ROOM;
  return time >= EDGE_SECONDS && time < duration - room;
}

// The audio resume point kept from a session: its time from 3 s on.
export function pendingAudioResume(session) {
  return session.time >= EDGE_SECONDS ? session.time : null;
}

export function storeWith(store, path, value) {
  const next = isObject(store) ? { ...store } : {};
  if (value === undefined) delete next[pathKey(path)];
  else next[pathKey(path)] = value;
  return next;
}
