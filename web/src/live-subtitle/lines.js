// The subtitle strip's lines: the newest line is current; a finished line
// with a translation moves up as the previous line once a newer line
// arrives, or at once when an older line finishes late.
export const SUBTITLE_TABLE_LIMIT = 50;

export class SubtitleLines {
  constructor(limit = SUBTITLE_TABLE_LIMIT) {
    this.limit = limit;
    this.table = new Map();
    this.currentId = null;
    this.currentDone = false;
  }

  // Applies a segment event; answers what to draw: {current} when the
  // current line changed and {previous} when the previous line changed.
  apply(segment) {
    const id = segment.id;
    const line = this.table.get(id) ?? { ja: "", en: "", done: false, failed: false };
    if (segment.source != null) line.en = String(segment.source);
    if (segment.translation != null && !line.done) {
      line.ja = String(segment.translation);
      line.done = segment.isFinal === true;
      line.failed = line.done && segment.translationFailed === true;
    }
    this.table.set(id, line);

    const drawn = {};
    if (this.currentId === null || id > this.currentId) {
      const old = this.currentId === null ? undefined : this.table.get(this.currentId);
      if (old && this.currentDone && old.ja !== "") drawn.previous = old.ja;
      this.currentId = id;
    }
    if (id === this.currentId) {
      this.currentDone = line.done;
      drawn.current = line;
    } else if (line.done && line.ja !== "") {
      drawn.previous = line.ja;
    }
    for (const key of this.table.keys()) {
      if (this.table.size <= this.limit) break;
      this.table.delete(key);
    }
    return drawn;
  }
}
