// The log of live lines by segment id, in arrival order, at most
// HISTORY_LIMIT lines: how each segment event changes its line, and the
// stored form of the log.
export const HISTORY_KEY = "videoplayer.liveTranslate.history.v1";
export const HISTORY_LIMIT = 2000;

function text(value) {
  return typeof value === "string" ? value : "";
}

function time(value, fallback) {
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
}

// A stored element as a line; its id must be a number.
function storedEntry(element) {
  const at = time(element.at, 0);
  const entry = {
    id: element.id,
    origin: element.origin === "youtube" ? "youtube" : "audio",
    en: text(element.en),
    ja: text(element.ja),
    done: element.done === true,
    at,
    endAt: time(element.endAt, at),
  };
  if (element.failed === true) entry.failed = true;
  return entry;
}

export class LiveHistory {
  constructor(limit = HISTORY_LIMIT) {
    this.limit = limit;
    this.entries = new Map();
  }

  get size() {
    return this.entries.size;
  }

  get(id) {
    return this.entries.get(id);
  }

  values() {
    return [...this.entries.values()];
  }

  clear() {
    this.entries.clear();
  }

  // Removes the oldest lines beyond the limit; answers their ids.
  trim() {
    const removed = [];
    for (const id of this.entries.keys()) {
      if (this.entries.size <= this.limit) break;
      this.entries.delete(id);
      removed.push(id);
    }
    return removed;
  }

  // Merges one segment event {id, origin, source, translation, isFinal,
  // translationFailed}: a null source or translation leaves that part as it
  // is, and a finished translation never changes again. A failed final
  // finishes the line as failed. Answers {entry, isNew, removed}.
  merge(segment, now) {
    let entry = this.entries.get(segment.id);
    const isNew = entry === undefined;
    let removed = [];
    if (isNew) {
      entry = { id: segment.id, origin: segment.origin || "audio", en: "", ja: "", done: false, at: now, endAt: now };
      this.entries.set(segment.id, entry);
      removed = this.trim();
    }
    if (segment.source != null) {
      entry.en = String(segment.source);
      entry.endAt = now;
    }
    if (segment.translation != null && !entry.done) {
      entry.ja = String(segment.translation);
      if (segment.isFinal === true) {
        entry.done = true;
        if (segment.translationFailed === true) entry.failed = true;
      }
    }
    return { entry, isNew, removed };
  }

  // Lines from stored JSON: elements whose id is a number, in stored order.
  static parse(storedText, limit = HISTORY_LIMIT) {
    const history = new LiveHistory(limit);
    let stored;
    try {
      stored = storedText == null ? [] : JSON.parse(storedText);
    } catch {
      stored = [];
    }
    if (!Array.isArray(stored)) return history;
    for (const element of stored) {
      if (element === null || typeof element !== "object" || typeof element.id !== "number") continue;
      history.entries.set(element.id, storedEntry(element));
    }
    history.trim();
    return history;
  }

  serialize() {
    return JSON.stringify(this.values());
  }
}
