import assert from "node:assert/strict";
import { test } from "node:test";
import {
  baseName,
  browserMediaKey,
  isMediaName,
  isTextName,
  openedKind,
  samePath,
} from "../../web/src/main/media-kinds.js";
import { errorText } from "../../web/src/main/error-text.js";
import { firstOpenablePath } from "../../web/src/main/open-paths.js";
import { createStatusLine } from "../../web/src/main/status-line.js";

test("media names are told by extension, ignoring case and surrounding blanks", () => {
  const cases = [
    ["clip.MP4", true],
    ["  song.flac  ", true],
    ["photo.HEIC", true],
    ["movie.m2ts", true],
    ["C:\\Clips\\A.Mkv", true],
    ["notes.txt", false],
    ["archive.zip", false],
    ["pointer.cur", false],
    ["folder", false],
    ["dir.mp4/file", false],
    ["mp4", false],
    ["", false],
  ];
  for (const [name, expected] of cases) {
    assert.equal(isMediaName(name), expected, name);
  }
  assert.equal(isTextName("/home/a/Notes.TXT"), true);
});

test("an opened file is shown as cursor, image, audio or else video", () => {
  const cases = [
    [["arrow.cur", "/x/arrow.cur"], "cursor"],
    [["preview.png", "/x/arrow.cur"], "cursor"],
    [["a.jpg", null], "image"],
    [["talk.m4a", "/x/talk.m4a"], "audio"],
    [["clip.mov", "/x/clip.mov"], "video"],
    [["unknown.bin", null], "video"],
  ];
  for (const [[name, path], expected] of cases) {
    assert.equal(openedKind(name, path), expected, `${name} ${path}`);
  }
});

test("base name splits at both slashes and keeps the whole text when the last part is empty", () => {
  const cases = [
    ["/home/user/a.mp4", "a.mp4"],
    ["C:\\Clips\\A.mp4", "A.mp4"],
    ["C:\\Clips/mixed\\b.mp3", "b.mp3"],
    ["plain.mp3", "plain.mp3"],
    ["/home/user/", "/home/user/"],
    ["", ""],
  ];
  for (const [path, expected] of cases) assert.equal(baseName(path), expected, path);
});

test("two paths are the same file only when they are the same text", () => {
  const cases = [
    ["/a/b.mp4", "/a/b.mp4", true],
    ["/a/b.mp4", "/a/c.mp4", false],
    ["/a/Notes.txt", "/a/notes.txt", false],
    ["/a/b\\c.mp4", "/a/b/c.mp4", false],
    [null, undefined, true],
    ["", null, true],
  ];
  for (const [a, b, same] of cases) assert.equal(samePath(a, b), same, `${a} / ${b}`);
});

test("a browser file is keyed by name, size and modification time", () => {
  assert.equal(
    browserMediaKey({ name: "a.mp3", size: 1234, lastModified: 1700000000000 }),
    "file:a.mp3:1234:1700000000000",
  );
});

test("error text prefers the failure's own message, then the fallback", () => {
  const cases = [
    [new Error("disk full"), "disk full"],
    [new Error(""), "fallback"],
    ["File not found", "File not found"],
    ["   ", "fallback"],
    [{ message: "from message" }, "from message"],
    [{ message: " ", error: "from error" }, "from error"],
    [{ error: 42 }, "fallback"],
    [null, "fallback"],
    [undefined, "fallback"],
    [17, "fallback"],
  ];
  for (const [error, expected] of cases) {
    assert.equal(errorText(error, "fallback"), expected, String(error));
  }
});

test("the first non-blank string of an open-files list is opened", () => {
  const cases = [
    [["", "   ", "/videos/c.mp4", "/videos/d.mp4"], "/videos/c.mp4"],
    [[null, 7, " /with blank.mp4"], " /with blank.mp4"],
    [["", " \t"], null],
    [[], null],
    [null, null],
  ];
  for (const [list, expected] of cases) assert.equal(firstOpenablePath(list), expected);
});

function fakeTimers() {
  let now = 0;
  let nextId = 1;
  const pending = new Map();
  return {
    setTimeout(fn, delay) {
      const id = nextId++;
      pending.set(id, { fn, at: now + delay });
      return id;
    },
    clearTimeout(id) {
      pending.delete(id);
    },
    advance(ms) {
      now += ms;
      for (const [id, { fn, at }] of [...pending]) {
        if (at <= now) {
          pending.delete(id);
          fn();
        }
      }
    },
  };
}

test("a lasting message is not cleared by the timer of an earlier brief one", () => {
  const timers = fakeTimers();
  const element = { textContent: "" };
  const line = createStatusLine(element, timers);
  line.setStatus("saved", true);
  timers.advance(1000);
  line.setStatus("converting…");
  timers.advance(5000);
  assert.equal(element.textContent, "converting…");
});

test("brief and timed messages clear after their time, and clearing cancels the timer", () => {
  const timers = fakeTimers();
  const element = { textContent: "" };
  const line = createStatusLine(element, timers);
  line.setStatus("brief", true);
  timers.advance(2199);
  assert.equal(element.textContent, "brief");
  timers.advance(1);
  assert.equal(element.textContent, "");

  line.setStatus("failed", 5000);
  timers.advance(4999);
  assert.equal(element.textContent, "failed");
  timers.advance(1);
  assert.equal(element.textContent, "");

  line.setStatus("first", 100);
  line.clearStatus();
  line.setStatus("kept");
  timers.advance(200);
  assert.equal(element.textContent, "kept");
});
