// The file browser pages in the real application, on a folder tree prepared
// in a temporary home: the Desktop start, natural order, folders, the filter,
// hidden entries, rename, new folder, drag to move, delete, ZIP extraction,
// thumbnails, an audio folder's track stepping, a CP932 text file edited
// and saved byte for byte, and the byte sizes of files the page writes.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, statSync } from "node:fs";
import { mkdir, readFile, rm, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, test } from "node:test";
import { formatBytes } from "../../web/src/main/browser/format.js";
import { HIDDEN_DETAILS_LIMIT } from "../../web/src/main/browser/item-loads.js";
import { AppUnderTest, attachDriver, launchApp, makeProfile, startDisplay } from "./lib/harness.mjs";
import { ffmpeg } from "./lib/fixtures.mjs";
import { waitFor } from "./lib/processes.mjs";

let app;
let home;
let desktop;
let music;

const NOTES_TEXT = "こんにちは\r\n英語の勉強をします。\r\n";

function cp932(text) {
  return execFileSync("iconv", ["-f", "UTF-8", "-t", "CP932"], { input: text });
}

function makeZip(file, entries) {
  execFileSync("python3", ["-c", `
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as archive:
    for i in range(2, len(sys.argv), 2):
        archive.writestr(sys.argv[i], sys.argv[i + 1])
`, file, ...entries.flat()]);
}

// A cursor file whose one image is stored as PNG.
function cursorFile(png) {
  const header = Buffer.alloc(22);
  header.writeUInt16LE(0, 0);
  header.writeUInt16LE(2, 2);
  header.writeUInt16LE(1, 4);
  header.writeUInt8(32, 6);
  header.writeUInt8(32, 7);
  header.writeUInt32LE(png.length, 14);
  header.writeUInt32LE(22, 18);
  return Buffer.concat([header, png]);
}

async function prepareHome(root) {
  desktop = path.join(root, "Desktop");
  music = path.join(root, "Music");
  for (const folder of ["Desktop/track9", "Desktop/track10", "Desktop/sub/deeper", "Desktop/Target", "Desktop/.git", "Music"]) {
    await mkdir(path.join(root, folder), { recursive: true });
  }
  for (const name of ["a2.txt", "a10.txt", "trash me.txt", "Desktop.ini"]) await writeFile(path.join(desktop, name), `${name}\n`);
  await writeFile(path.join(desktop, "sub", "inner.txt"), "inner\n");
  await writeFile(path.join(desktop, "notes.txt"), cp932(NOTES_TEXT));
  await writeFile(path.join(desktop, "ignored.exe"), "MZ");
  makeZip(path.join(desktop, "bundle.zip"), [["docs/readme.txt", "hello"], ["top.txt", "top"]]);
  ffmpeg("-f", "lavfi", "-i", "testsrc=size=640x480", "-frames:v", "1", path.join(desktop, "photo 1.jpg"));
  ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x240", "-frames:v", "1", path.join(desktop, "photo 2.png"));
  ffmpeg("-f", "lavfi", "-i", "testsrc=size=200x200", "-frames:v", "1", path.join(desktop, "track9", "cover.png"));
  const arrow = path.join(root, "arrow.png");
  ffmpeg("-f", "lavfi", "-i", "testsrc=size=32x32", "-frames:v", "1", arrow);
  await writeFile(path.join(desktop, "track10", "arrow.cur"), cursorFile(await readFile(arrow)));
  ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x180:rate=25", "-t", "3", "-c:v", "libx264", "-pix_fmt", "yuv420p",
    path.join(desktop, "clip.mp4"));
  for (const [name, frequency, seconds] of [["song a.mp3", 300, 3], ["song b.mp3", 400, 4], ["song c.mp3", 500, 5]]) {
    ffmpeg("-f", "lavfi", "-i", `sine=frequency=${frequency}`, "-t", String(seconds), "-c:a", "libmp3lame", path.join(music, name));
  }
  await mkdir(path.join(music, "talks"));
  for (const name of ["talk one.mp3", "talk two.mp3"]) {
    ffmpeg("-f", "lavfi", "-i", "sine=frequency=600", "-t", "3", "-c:a", "libmp3lame", path.join(music, "talks", name));
  }
  await writeFile(path.join(music, "talks", "talk one.txt"), "kept in the file");
  // A memo companion the back end refuses to read (above 8 MiB).
  await writeFile(path.join(music, "song c.txt"), Buffer.alloc(8 * 1024 * 1024 + 1, 0x61));
}

before(async () => {
  const { display, xvfb } = await startDisplay();
  const profile = await makeProfile();
  const parts = { display, xvfb, profile };
  try {
    home = profile.env.HOME;
    await mkdir(home, { recursive: true });
    await prepareHome(home);
    await mkdir(profile.env.XDG_CONFIG_HOME, { recursive: true });
    await writeFile(path.join(profile.env.XDG_CONFIG_HOME, "user-dirs.dirs"),
      'XDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_MUSIC_DIR="$HOME/Music"\n');
    const { app: child, inspectorPort } = await launchApp(display, profile);
    Object.assign(parts, { app: child, inspectorPort });
    Object.assign(parts, await attachDriver(inspectorPort));
    app = new AppUnderTest(parts);
    await waitFor("the file browser's first listing", async () => {
      const answer = await app.evaluate("return document.querySelector('#file-browser-path')?.textContent ?? '';");
      return answer.value === desktop;
    }, 30_000);
  } catch (error) {
    await new AppUnderTest(parts).stop();
    throw error;
  }
});

after(async () => {
  await app?.stop();
});

async function page(script, args = []) {
  const answer = await app.evaluate(script, args);
  if ("error" in answer) throw new Error(answer.error);
  return answer.value;
}

// Wraps the page's fetch so that a test sees every page call as it is sent
// (a call is sent synchronously by the code that makes it) and can hold the
// answers of one command (or of the calls a function of the command and its
// arguments picks), or answer one command itself. Held and own answers
// reach the page as plain values, so the page's steps after them run without
// waiting for anything but the event loop's current turn.
async function watchPageCalls() {
  await page(`if (window.__calls) {
      window.__calls.length = 0;
      window.__answers = {};
      return true;
    }
    const sendCall = window.fetch.bind(window);
    window.__calls = [];
    window.__held = [];
    window.__hold = null;
    window.__answers = {};
    const answerOf = (status, text) => ({
      ok: status >= 200 && status < 300,
      status,
      headers: { get: (name) => (name.toLowerCase() === "content-type" ? "application/json" : null) },
      json: () => Promise.resolve(JSON.parse(text)),
      text: () => Promise.resolve(text),
    });
    window.fetch = (url, init = {}) => {
      const text = String(url);
      if (!text.startsWith("ipc://localhost/")) return sendCall(url, init);
      const command = decodeURIComponent(text.slice("ipc://localhost/".length));
      const args = typeof init.body === "string" ? JSON.parse(init.body) : null;
      window.__calls.push({ command, args });
      if (Object.hasOwn(window.__answers, command)) {
        return Promise.resolve(answerOf(200, JSON.stringify(window.__answers[command])));
      }
      const hold = window.__hold;
      if (hold === command || (typeof hold === "function" && hold(command, args))) {
        return new Promise((resolve, reject) => window.__held.push({ args, release: async () => {
          try {
            const response = await sendCall(url, init);
            const body = await response.text();
            return () => resolve(answerOf(response.status, body));
          } catch (error) {
            return () => reject(error);
          }
        } }));
      }
      return sendCall(url, init);
    };
    return true;`);
}

// Lets the held calls go: their real answers are fetched first, then handed
// to the page together, and the page's steps after them have run when this
// returns.
async function releaseHeldCalls() {
  await page(`const held = window.__held.splice(0);
    window.__hold = null;
    const answers = await Promise.all(held.map((call) => call.release()));
    for (const answer of answers) answer();
    await new Promise((resolve) => setTimeout(resolve, 0));
    return held.length;`);
}

const sentCalls = (command) => page("return window.__calls.filter((call) => call.command === args[0]);", [command]);

const listedNames = () =>
  page("return [...document.querySelectorAll('#file-browser-list .file-browser-item')].map((e) => e.querySelector('.file-browser-name').textContent);");

test("the browser starts in the Desktop place and lists folders, then files, in natural order", async () => {
  await app.screenshot("browser-start");
  assert.equal(await page("return document.querySelector('.file-browser-place.is-current')?.dataset.placeId;"), "desktop");
  assert.deepEqual(await listedNames(), [
    "sub", "Target", "track9", "track10",
    "a2.txt", "a10.txt", "bundle.zip", "clip.mp4", "notes.txt", "photo 1.jpg", "photo 2.png", "trash me.txt",
  ]);
});

function itemSelector(name) {
  return `[...document.querySelectorAll('#file-browser-list .file-browser-item')].find((e) => e.querySelector('.file-browser-name').textContent === ${JSON.stringify(name)})`;
}

async function clickItem(name) {
  await page(`const item = ${itemSelector(name)}; if (!item) throw new Error('no item ' + ${JSON.stringify(name)}); item.click(); return true;`);
}

const browserPath = () => page("return document.querySelector('#file-browser-path').textContent;");
const browserStatus = () => page("return document.querySelector('#file-browser-status').textContent;");
const pageStatus = () => page("return document.querySelector('#status').textContent;");

async function waitForListing(folder) {
  await waitFor(`the listing of ${folder}`, async () => (await browserPath()) === folder &&
    (await browserStatus()) !== "Loading…" && (await browserStatus()) !== "読み込み中…");
}

async function openPlace(id, folder) {
  await page(`document.querySelector('.file-browser-place[data-place-id="${id}"]').click(); return true;`);
  await waitForListing(folder);
}

async function backToTheList() {
  await page("document.querySelector('#media-back').click(); return true;");
  await waitFor("the file list", () => page("return !document.querySelector('#empty').hidden;"));
}

async function waitForNames(test, what) {
  await waitFor(what, async () => test(await listedNames()), 15_000);
}

test("a sub-folder opens and the Up button returns", async () => {
  await clickItem("sub");
  await waitForListing(path.join(desktop, "sub"));
  assert.deepEqual(await listedNames(), ["deeper", "inner.txt"]);
  await page("document.querySelector('#file-browser-up').click(); return true;");
  await waitForListing(desktop);
  assert.ok((await listedNames()).includes("track10"));
});

test("the filter narrows the list and Escape in the field shows everything again", async () => {
  const type = (text) => page(`const field = document.querySelector('#file-browser-search');
    field.value = ${JSON.stringify(text)}; field.dispatchEvent(new Event('input')); return true;`);
  await type("  PHOTO ");
  assert.deepEqual(await listedNames(), ["photo 1.jpg", "photo 2.png"]);
  assert.match(await browserStatus(), /^(Search: 0 folders, 2 files \(of 12\)|検索結果: フォルダ 0・ファイル 2（全 12 件中）)$/);
  await type("zzz");
  assert.deepEqual(await listedNames(), []);
  assert.match(await browserStatus(), /zzz/);
  await page(`const field = document.querySelector('#file-browser-search');
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true })); return field.value;`);
  assert.equal((await listedNames()).length, 12);
  assert.match(await browserStatus(), /^(4 folders, 8 files|フォルダ 4・ファイル 8)$/);
});

test("the hidden-files setting lists and hides dot entries and system files", async () => {
  const choose = (value) => page(`const radio = document.querySelector('input[name="show-hidden-files"][value="${value}"]');
    radio.checked = true; radio.dispatchEvent(new Event('change')); return true;`);
  await choose("show");
  await waitForNames((names) => names.includes(".git"), "the hidden entries");
  assert.equal(await page("return localStorage.getItem('videoplayer.fileBrowserShowHidden.v1');"), "1");
  assert.equal(await page(`return ${itemSelector(".git")}.classList.contains('is-hidden-entry');`), true);
  assert.equal((await listedNames())[0], ".git", "folders first, .git before sub");
  await choose("hide");
  await waitForNames((names) => !names.includes(".git") && names.length === 12, "the listing without hidden entries");
});

// Right-clicks like the pointer would: the page only reads the position and the target.
async function contextMenuOn(name) {
  await page(`const target = ${name === null ? "document.querySelector('#file-browser-list')" : itemSelector(name)};
    const box = target.getBoundingClientRect();
    const x = box.left + (${name === null} ? box.width - 20 : 20), y = box.bottom - 4;
    target.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: x, clientY: y }));
    return true;`);
  return page(`return [...document.querySelectorAll('#fs-context-menu .fs-context-item')].filter((b) => !b.hidden).map((b) => b.id);`);
}

async function submitName(text) {
  await page(`const field = document.querySelector('#fs-rename-input'); field.value = ${JSON.stringify(text)};
    document.querySelector('#fs-rename-submit').click(); return true;`);
}

test("renaming a file and creating a folder through the context menu", async () => {
  assert.deepEqual(await contextMenuOn("a2.txt"), ["fs-context-rename", "fs-context-delete"]);
  await page("document.querySelector('#fs-context-rename').click(); return true;");
  await waitFor("the rename field", () => page("return document.activeElement?.id === 'fs-rename-input';"));
  assert.deepEqual(await page("const f = document.querySelector('#fs-rename-input'); return [f.value, f.selectionStart, f.selectionEnd];"), ["a2.txt", 0, 2]);
  await submitName("renamed.txt");
  await waitForNames((names) => names.includes("renamed.txt") && !names.includes("a2.txt"), "the renamed file");
  assert.ok(existsSync(path.join(desktop, "renamed.txt")));
  assert.equal(await page("return document.querySelector('#fs-rename-overlay').hidden;"), true);

  assert.deepEqual(await contextMenuOn(null), ["fs-context-new-folder"]);
  await page("document.querySelector('#fs-context-new-folder').click(); return true;");
  const suggested = await page("await new Promise((r) => requestAnimationFrame(r)); return document.querySelector('#fs-rename-input').value;");
  assert.match(suggested, /^(New folder|新しいフォルダ)$/);
  await submitName(`  ${suggested}  `);
  await waitForNames((names) => names.includes(suggested), "the new folder");
  assert.ok(existsSync(path.join(desktop, suggested)));
  assert.equal(await page(`return ${itemSelector(suggested)}.dataset.kind;`), "dir");
});

const selectedNames = () =>
  page("return [...document.querySelectorAll('#file-browser-list .is-selected .file-browser-name')].map((e) => e.textContent);");

// The menu's own listener closes it on Escape and the key goes on to the
// window's key handler, which clears the selection: one Escape does both.
test("one Escape closes the context menu and clears the selection it was opened on", async () => {
  // [entries selected before the right-click, the entry right-clicked]
  const rows = [
    [[], "notes.txt"],
    [["a10.txt", "notes.txt"], "notes.txt"],
  ];
  for (const [selected, clicked] of rows) {
    const name = `${clicked} with ${selected.length} selected`;
    await page("document.activeElement?.blur(); return true;");
    for (const entry of selected) {
      await page(`${itemSelector(entry)}.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, ctrlKey: true })); return true;`);
    }
    await contextMenuOn(clicked);
    assert.equal(await page("return document.querySelector('#fs-context-menu').hidden;"), false, name);
    assert.deepEqual(await selectedNames(), selected.length > 0 ? selected : [clicked], name);
    await app.session.request("POST", "/actions", {
      actions: [{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: "\uE00C" }, { type: "keyUp", value: "\uE00C" }] }],
    });
    // Both listeners take the same key event: once the menu has closed, the
    // window's handler has had the key too.
    await waitFor("the menu to close", () => page("return document.querySelector('#fs-context-menu').hidden;"));
    assert.deepEqual(await selectedNames(), [], name);
  }
});

async function centreOf(script) {
  return page(`const e = ${script}; const b = e.getBoundingClientRect(); return { x: Math.round(b.left + b.width / 2), y: Math.round(b.top + b.height / 2) };`);
}

// Presses the mouse at the first point, moves it through the others and
// lets go at the last.
async function dragThrough(...points) {
  const move = ({ x, y }) => ({ type: "pointerMove", duration: 50, origin: "viewport", x, y });
  const [first, ...rest] = points;
  await app.session.request("POST", "/actions", {
    actions: [{
      type: "pointer", id: "mouse", parameters: { pointerType: "mouse" },
      actions: [move(first), { type: "pointerDown", button: 0 }, ...rest.map(move), { type: "pointerUp", button: 0 }],
    }],
  });
  await app.session.request("DELETE", "/actions");
}

test("dragging a file onto a folder moves it there", async () => {
  const from = await centreOf(itemSelector("a10.txt"));
  const to = await centreOf(itemSelector("Target"));
  await dragThrough(from, { x: from.x + 10, y: from.y + 10 }, { x: to.x, y: to.y - 2 }, to);
  await waitForNames((names) => !names.includes("a10.txt"), "the moved file to leave the list");
  assert.ok(existsSync(path.join(desktop, "Target", "a10.txt")));
  assert.match(await pageStatus(), /a10\.txt/);
  assert.equal(await page("return document.querySelectorAll('.is-fs-drop-target, .fs-drag-ghost').length;"), 0);
});

// The entries hold no text to select: a drag across the list moves the
// entry and leaves nothing highlighted, while the rename box's own text is
// still selected by the pointer.
test("a drag-move leaves no text selected, and the rename box's text can still be selected", async () => {
  await writeFile(path.join(desktop, "drag me.txt"), "d");
  await openPlace("desktop", desktop);
  await waitForNames((names) => names.includes("drag me.txt"), "the new file");
  await page("window.getSelection().removeAllRanges(); return true;");
  const from = await centreOf(itemSelector("drag me.txt"));
  const over = await centreOf(itemSelector("notes.txt"));
  const to = await centreOf(itemSelector("Target"));
  await dragThrough(from, { x: from.x + 10, y: from.y + 10 }, { x: over.x + 40, y: over.y }, { x: to.x, y: to.y - 2 }, to);
  await waitForNames((names) => !names.includes("drag me.txt"), "the moved file to leave the list");
  assert.ok(existsSync(path.join(desktop, "Target", "drag me.txt")));
  assert.equal(await page("return window.getSelection().toString();"), "");

  await contextMenuOn("notes.txt");
  await page("document.querySelector('#fs-context-rename').click(); return true;");
  await waitFor("the rename field", () => page("return document.activeElement?.id === 'fs-rename-input';"));
  const field = await page(`const f = document.querySelector('#fs-rename-input'); f.setSelectionRange(0, 0);
    const b = f.getBoundingClientRect(); return { left: Math.round(b.left + 4), right: Math.round(b.right - 4), y: Math.round(b.top + b.height / 2) };`);
  await dragThrough({ x: field.left, y: field.y }, { x: field.right, y: field.y });
  assert.deepEqual(await page("const f = document.querySelector('#fs-rename-input'); return [f.selectionStart, f.selectionEnd];"),
    [0, "notes.txt".length], "the pointer selects the whole name");
  await page("document.querySelector('#fs-rename-cancel').click(); return true;");
  assert.equal(await page("return document.querySelector('#fs-rename-overlay').hidden;"), true);
  await page("document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true })); return true;");
});

test("deleting asks first and removes the file", async () => {
  await contextMenuOn("trash me.txt");
  await page("document.querySelector('#fs-context-delete').click(); return true;");
  await waitFor("the delete dialog", () => page("return !document.querySelector('#fs-delete-overlay').hidden;"));
  assert.match(await page("return document.querySelector('#fs-delete-message').textContent;"), /trash me\.txt/);
  assert.ok(existsSync(path.join(desktop, "trash me.txt")), "nothing is deleted before the answer");
  await page("document.querySelector('#fs-delete-submit').click(); return true;");
  await waitForNames((names) => !names.includes("trash me.txt"), "the deleted file to leave the list");
  assert.ok(!existsSync(path.join(desktop, "trash me.txt")));
  assert.equal(await page("return document.querySelector('#fs-delete-overlay').hidden;"), true);
});

test("a batch delete with a failure reports both counts and lists what is left", async () => {
  await writeFile(path.join(desktop, "x one.txt"), "1");
  await writeFile(path.join(desktop, "x two.txt"), "2");
  await openPlace("desktop", desktop);
  const ctrlClick = (name) => page(`${itemSelector(name)}.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, ctrlKey: true })); return true;`);
  await ctrlClick("x one.txt");
  await ctrlClick("x two.txt");
  assert.equal(await page("return document.querySelectorAll('#file-browser-list .is-selected').length;"), 2);
  // The second file goes away behind the page's back, so its deletion fails.
  await rm(path.join(desktop, "x two.txt"));
  await page("document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Delete', bubbles: true, cancelable: true })); return true;");
  await waitFor("the delete dialog", () => page("return !document.querySelector('#fs-delete-overlay').hidden;"));
  assert.match(await page("return document.querySelector('#fs-delete-message').textContent;"), /^(Delete 2 items\?|2 件の項目を削除しますか？)/);
  await page("document.querySelector('#fs-delete-submit').click(); return true;");
  await waitFor("the summary", async () => /^(Deleted 1 items \(1 failed\)|1 件を削除しました（失敗 1 件）)$/.test(await pageStatus()));
  await waitForNames((names) => !names.includes("x one.txt") && !names.includes("x two.txt"), "the listing without both");
  assert.ok(!existsSync(path.join(desktop, "x one.txt")));
  assert.equal(await page("return document.querySelectorAll('#file-browser-list .is-selected').length;"), 0);
});

test("a ZIP file is extracted from the context menu", async () => {
  await clickItem("bundle.zip");
  assert.match(await pageStatus(), /^(Use the right-click menu to extract|右クリックメニューから解凍できます)$/);
  assert.deepEqual(await contextMenuOn("bundle.zip"), ["fs-context-extract-zip", "fs-context-rename", "fs-context-delete"]);
  await page("document.querySelector('#fs-context-extract-zip').click(); return true;");
  await waitForNames((names) => names.includes("bundle"), "the extracted folder");
  assert.equal(await readFile(path.join(desktop, "bundle", "docs", "readme.txt"), "utf8"), "hello");
});

test("image and video thumbnails show in the icon view", async () => {
  await page("document.querySelector('#file-browser-view-icons').click(); return true;");
  assert.equal(await page("return localStorage.getItem('videoplayer.fileBrowserView.v2');"), "icons");
  const loaded = (name) => page(`const item = ${itemSelector(name)}; const img = item?.querySelector('img.file-browser-thumb');
    return !!img && item.classList.contains('has-thumb') && img.complete && img.naturalWidth > 0;`);
  await waitFor("the image thumbnails", async () => (await loaded("photo 1.jpg")) && (await loaded("photo 2.png")), 20_000);
  await waitFor("the video thumbnail", () => loaded("clip.mp4"), 30_000);
  assert.ok(readdirSync(path.join(home, "..", "cache", "com.tovaro.velparo.free", "video-thumbs")).length > 0);
  await app.screenshot("browser-icons");

  await page("document.querySelector('#file-browser-view-large-icons').click(); return true;");
  const preview = (name, selector) => page(`const item = ${itemSelector(name)};
    const thumb = item?.querySelector('${selector}');
    return !!thumb && item.classList.contains('has-folder-thumb') && (thumb.tagName !== 'IMG' || (thumb.complete && thumb.naturalWidth > 0));`);
  await waitFor("the folder previews", async () =>
    (await preview("track9", "img.file-browser-folder-thumb")) && (await preview("Target", ".file-browser-folder-thumb.is-text")), 20_000);
  await app.screenshot("browser-large-icons");

  await page("document.querySelector('#file-browser-view-tiles').click(); return true;");
  const kind = (name) => page(`return ${itemSelector(name)}.querySelector('.file-browser-kind').textContent;`);
  await waitFor("the media details", async () => /^640×480px · \d/.test(await kind("photo 1.jpg")) && /^0:03 · \d/.test(await kind("clip.mp4")), 20_000);
  assert.match(await kind("notes.txt"), /^TXT · \d+B$/);
  assert.equal(await page(`return !!${itemSelector("photo 1.jpg")}.querySelector('img.file-browser-thumb');`), true, "the thumbnail is reused");
  await app.screenshot("browser-tiles");
  await page("document.querySelector('#file-browser-view-list').click(); return true;");
});

test("a filter keystroke in the icon view draws the rows it keeps as they were, and asks again for the pictures they still waited for", async () => {
  const folder = path.join(desktop, "sub", "deeper");
  ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x240", "-frames:v", "1", path.join(folder, "a.jpg"));
  ffmpeg("-f", "lavfi", "-i", "testsrc=size=240x320", "-frames:v", "1", path.join(folder, "b.jpg"));
  await writeFile(path.join(folder, "c.txt"), "c\n");
  const type = (text) => page(`const field = document.querySelector('#file-browser-search');
    field.value = ${JSON.stringify(text)}; field.dispatchEvent(new Event('input')); return true;`);
  const loaded = (name) => page(`const item = ${itemSelector(name)}; const img = item?.querySelector('img.file-browser-thumb');
    return !!img && img.complete && img.naturalWidth > 0;`);
  await page("document.querySelector('#file-browser-view-icons').click(); return true;");
  await clickItem("sub");
  await waitForListing(path.join(desktop, "sub"));

  // The pictures are asked for and held; the filter then draws the list
  // again, which stops the loads of the drawing before.
  await watchPageCalls();
  await page("window.__hold = 'get_image_thumbnail'; return true;");
  await clickItem("deeper");
  await waitForListing(folder);
  await waitFor("both pictures asked for", () => page("return window.__held.length === 2;"));
  await page("window.__hold = null; return true;");
  await type(".jpg");
  assert.deepEqual(await listedNames(), ["a.jpg", "b.jpg"]);
  await releaseHeldCalls();
  await waitFor("the pictures of the rows drawn again", async () => (await loaded("a.jpg")) && (await loaded("b.jpg")), 20_000);

  // Shown again, the same rows come back with the same pictures.
  const pictures = `[${["a.jpg", "b.jpg"].map((name) => `${itemSelector(name)}.querySelector('img')`).join(", ")}]`;
  await page(`window.__pictures = ${pictures}; return true;`);
  await type("");
  assert.deepEqual(await listedNames(), ["a.jpg", "b.jpg", "c.txt"]);
  assert.deepEqual(await page(`return ${pictures}.map((picture, index) => picture === window.__pictures[index]);`), [true, true]);
  await openPlace("desktop", desktop);
  await page("document.querySelector('#file-browser-view-list').click(); return true;");
});

const openFile = () => page("return document.querySelector('#filename').textContent;");
const playlist = () => page(`return [...document.querySelectorAll('#audio-playlist-list .audio-playlist-item')].map((b) =>
  [b.querySelector('.audio-playlist-item-name').textContent, b.querySelector('.audio-playlist-item-duration').textContent, b.classList.contains('is-current')]);`);

test("a cursor file shows its picture on its tile and opens in the image stage", async () => {
  await clickItem("track10");
  await waitForListing(path.join(desktop, "track10"));
  await page("document.querySelector('#file-browser-view-icons').click(); return true;");
  await waitFor("the cursor tile", () => page(`const item = ${itemSelector("arrow.cur")};
    const img = item.querySelector('img.file-browser-thumb');
    return item.classList.contains('is-cursor') && !!img && img.src.startsWith('blob:') && img.complete && img.naturalWidth === 32;`));
  await clickItem("arrow.cur");
  await waitFor("the image stage", () => page("return !document.querySelector('#image-stage').hidden;"));
  assert.equal(await page("return document.querySelector('#image-stage').classList.contains('is-cursor');"), true);
  await waitFor("the picture", () => page("const img = document.querySelector('#image-view'); return img.complete && img.naturalWidth === 32;"));
  await app.screenshot("browser-cursor");
  await backToTheList();
  await page("document.querySelector('#file-browser-view-list').click(); return true;");
});

test("an audio file opens with its folder list, and the next track follows", async () => {
  await openPlace("music", music);
  await clickItem("song a.mp3");
  await waitFor("the audio stage", () => page("return !document.querySelector('#audio-stage').hidden;"));
  await waitFor("the measured play lengths", async () => {
    const rows = await playlist();
    return rows.length === 3 && rows.every(([, duration]) => /^0:0\d$/.test(duration));
  }, 20_000);
  assert.deepEqual(await playlist(), [["song a.mp3", "0:03", true], ["song b.mp3", "0:04", false], ["song c.mp3", "0:05", false]]);
  const history = JSON.parse(await page("return localStorage.getItem('videoplayer.audioHistory.v1');"));
  assert.equal(history[0].path, path.join(music, "song a.mp3"));

  await waitFor("the next-track button", () => page("return !document.querySelector('#next-track-button').disabled;"));
  await page("document.querySelector('#next-track-button').click(); return true;");
  await waitFor("the next track", async () => (await openFile()) === "song b.mp3");
  await waitFor("the list marking it", async () => (await playlist()).findIndex(([, , current]) => current) === 1);
  await app.screenshot("browser-audio");
});

const typeMemo = (text) => page(`const field = document.querySelector('#audio-memo-input');
  field.value = ${JSON.stringify(text)}; field.dispatchEvent(new Event('input')); return field.disabled;`);
const leaveMemoField = () => page("document.querySelector('#audio-memo-input').dispatchEvent(new Event('blur')); return true;");
const memoText = () => page("return document.querySelector('#audio-memo-input').value;");

test("the memo is mirrored into X.txt, and a memo file that cannot be read is left alone", async () => {
  assert.equal(await typeMemo("first note"), false);
  await waitFor("the memo companion", () => existsSync(path.join(music, "song b.txt")));
  await waitFor("its text", async () => (await readFile(path.join(music, "song b.txt"), "utf8")) === "first note");

  // Every status message from here on, since other parts of the page report too.
  await page(`window.__statusSeen = [];
    new MutationObserver(() => window.__statusSeen.push(document.querySelector('#status').textContent))
      .observe(document.querySelector('#status'), { childList: true, characterData: true, subtree: true });
    document.querySelector('#next-track-button').click(); return true;`);
  await waitFor("song c", async () => (await openFile()) === "song c.mp3");
  await waitFor("the memo file message", () => page("return window.__statusSeen.some((text) => /too large|大きすぎ/.test(text));"));
  await watchPageCalls();
  await typeMemo("this must not replace the file");
  // Leaving the field saves at once, and a save sends its write as it runs.
  await leaveMemoField();
  assert.deepEqual(await sentCalls("write_sidecar_text"), []);
  const size = (await readFile(path.join(music, "song c.txt"))).length;
  assert.equal(size, 8 * 1024 * 1024 + 1, "the unreadable memo file keeps its content");
  await backToTheList();
  // The memo's new song b.txt has the folder listed again on the way back.
  await waitForListing(music);
  await waitForNames((names) => names.includes("song b.txt"), "the listing with song b.txt");
});

test("the memo writes nothing to X.txt before X.txt has been read, and the file wins", async () => {
  const talks = path.join(music, "talks");
  await clickItem("talks");
  await waitForListing(talks);
  await watchPageCalls();
  await page("window.__hold = 'read_sidecar_text'; return true;");
  await clickItem("talk one.mp3");
  await waitFor("the companion reads", async () => (await page("return window.__held.length;")) === 2);
  assert.equal(await typeMemo("typed while the file is read"), false);
  await leaveMemoField();
  assert.deepEqual(await sentCalls("write_sidecar_text"), [], "nothing is written while X.txt is unread");
  await releaseHeldCalls();
  assert.equal(await memoText(), "kept in the file");
  assert.deepEqual(await sentCalls("write_sidecar_text"), []);
  assert.equal(await readFile(path.join(talks, "talk one.txt"), "utf8"), "kept in the file");
});

test("a stored memo reaches X.txt when the file is left, not when it opens", async () => {
  const talks = path.join(music, "talks");
  const talkTwo = path.join(talks, "talk two.mp3");
  await backToTheList();
  await waitForListing(talks);
  await watchPageCalls();
  await page(`const notes = JSON.parse(localStorage.getItem('videoplayer.audioNotes.v1') ?? '{}');
    notes[args[0]] = 'stored note';
    localStorage.setItem('videoplayer.audioNotes.v1', JSON.stringify(notes));
    window.__hold = 'read_sidecar_text';
    return true;`, [talkTwo]);
  await clickItem("talk two.mp3");
  await waitFor("the companion reads", async () => (await page("return window.__held.length;")) === 2);
  assert.equal(await memoText(), "stored note");
  await releaseHeldCalls();
  assert.deepEqual(await sentCalls("write_sidecar_text"), [], "opening writes nothing");
  assert.ok(!existsSync(path.join(talks, "talk two.txt")));

  await backToTheList();
  await waitFor("the memo file", async () =>
    existsSync(path.join(talks, "talk two.txt")) && (await readFile(path.join(talks, "talk two.txt"), "utf8")) === "stored note");
  assert.deepEqual((await sentCalls("write_sidecar_text")).map((call) => call.args),
    [{ path: path.join(talks, "talk two.txt"), contents: "stored note" }]);
});

test("a CP932 text file is edited and saved byte for byte apart from the edit", async () => {
  await openPlace("desktop", desktop);
  await clickItem("notes.txt");
  await waitFor("the text stage", () => page("return !document.querySelector('#text-stage').hidden;"));
  assert.equal(await page("return document.querySelector('#text-stage-body').value;"), NOTES_TEXT.replaceAll("\r\n", "\n"));
  assert.equal(await page("return document.body.classList.contains('is-text-only') && document.querySelector('#text-stage-save').disabled;"), true);
  await page(`const body = document.querySelector('#text-stage-body'); body.focus();
    body.setSelectionRange(body.value.length, body.value.length);
    body.value += 'Hello 追記'; body.dispatchEvent(new Event('input')); return true;`);
  assert.equal(await page("return document.querySelector('#text-stage-save').disabled;"), false);
  await app.screenshot("browser-text-stage");
  await page("document.querySelector('#text-stage-save').click(); return true;");
  await waitFor("the save", () => page("return document.querySelector('#text-stage-save').disabled;"));
  const saved = await readFile(path.join(desktop, "notes.txt"));
  assert.deepEqual(saved, Buffer.concat([cp932(NOTES_TEXT), cp932("Hello 追記")]));
  await page("document.querySelector('#text-stage-back').click(); return true;");
  await waitFor("the list again", () => page("return !document.querySelector('#empty').hidden && document.querySelector('#text-stage').hidden;"));
  assert.equal(await page("return document.body.classList.contains('is-text-only');"), false);
});

const textStageShown = () => page("return !document.querySelector('#text-stage').hidden && document.querySelector('#empty').hidden;");

test("leaving a changed text asks first; Cancel keeps the text, OK leaves it unsaved", async () => {
  const draft = path.join(desktop, "draft.txt");
  await writeFile(draft, "draft\n");
  await openPlace("desktop", desktop);
  await clickItem("draft.txt");
  await waitFor("the text stage", textStageShown);
  await watchPageCalls();
  await page("window.__answers['dialog.message'] = false; return true;");

  // The question's answer comes back within the same turn of the event loop,
  // so the page has acted on it when the script ends.
  const leaveBy = (how) => page(`${how === "back"
    ? "document.querySelector('#text-stage-back').click();"
    : "document.querySelector('#text-stage-body').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));"}
    await new Promise((resolve) => setTimeout(resolve, 0));
    return true;`);
  await page(`const body = document.querySelector('#text-stage-body');
    body.value += 'more'; body.dispatchEvent(new Event('input')); return true;`);
  for (const how of ["back", "escape"]) {
    await leaveBy(how);
    assert.equal(await textStageShown(), true, `the text stays after Cancel (${how})`);
    assert.equal(await page("return document.querySelector('#text-stage-body').value;"), "draft\nmore");
  }
  const questions = await sentCalls("dialog.message");
  assert.equal(questions.length, 2);
  for (const { args } of questions) {
    assert.match(args.message, /^(Discard unsaved changes\?|未保存の変更を破棄しますか？)$/);
    assert.equal(args.buttons, "okCancel");
  }

  await page("window.__answers['dialog.message'] = true; return true;");
  await leaveBy("back");
  await waitFor("the list again", async () => !(await textStageShown()));
  assert.equal(await readFile(draft, "utf8"), "draft\n", "leaving does not save");

  await watchPageCalls();
  await clickItem("draft.txt");
  await waitFor("the text stage", textStageShown);
  await leaveBy("back");
  await waitFor("the list again", async () => !(await textStageShown()));
  assert.deepEqual(await sentCalls("dialog.message"), [], "an unchanged text leaves without a question");
  await rm(draft);
});

// The byte size the row of `name` shows, the last part of its kind cell.
const rowBytes = (name) =>
  page(`return ${itemSelector(name)}?.querySelector('.file-browser-kind')?.textContent.split(' · ').pop() ?? null;`);

const keyInText = (key, ctrlKey = false) => page(`document.querySelector('#text-stage-body').dispatchEvent(
  new KeyboardEvent('keydown', { key: args[0], ctrlKey: args[1], bubbles: true, cancelable: true })); return true;`, [key, ctrlKey]);

test("a text saved in the text stage and a memo written to its listed X.txt show their new byte sizes after Back, without a new listing", async () => {
  const lectures = path.join(music, "lectures");
  await mkdir(lectures);
  ffmpeg("-f", "lavfi", "-i", "sine=frequency=700", "-t", "2", "-c:a", "libmp3lame", path.join(lectures, "lecture.mp3"));
  const memoFile = path.join(lectures, "lecture.txt");
  await writeFile(memoFile, "from the file");
  const diary = path.join(desktop, "diary.txt");
  await writeFile(diary, "日記\n");
  await page("document.querySelector('#file-browser-view-list').click(); return true;");
  const rows = [
    {
      what: "a UTF-8 text saved with Ctrl+S and left with Escape",
      file: diary,
      async list() {
        await openPlace("desktop", desktop);
      },
      async edit() {
        await clickItem("diary.txt");
        await waitFor("the text stage", () => page(
          "return !document.querySelector('#text-stage').hidden && document.querySelector('#text-stage-body').value === args[0];", ["日記\n"]));
        await page(`const body = document.querySelector('#text-stage-body');
          body.value += '晴れ。'; body.dispatchEvent(new Event('input')); return true;`);
        await keyInText("s", true);
        // The delete button rests while the save runs.
        await waitFor("the save's end", () => page(
          "return document.querySelector('#text-stage-save').disabled && !document.querySelector('#text-stage-delete').disabled;"));
        assert.equal(await readFile(diary, "utf8"), "日記\n晴れ。");
      },
      async leave() {
        await keyInText("Escape");
        await waitFor("the list again", async () => !(await textStageShown()) && (await page("return !document.querySelector('#empty').hidden;")));
      },
    },
    {
      what: "a memo mirrored into its X.txt and left with Back",
      file: memoFile,
      async list() {
        await openPlace("music", music);
        await clickItem("lectures");
        await waitForListing(lectures);
      },
      async edit() {
        await clickItem("lecture.mp3");
        // The memo shows the file's text once its read has answered.
        await waitFor("the memo from X.txt", async () => (await memoText()) === "from the file");
        await typeMemo("from the file, and a note typed in the memo");
        await leaveMemoField();
        await waitFor("X.txt written", async () => (await readFile(memoFile, "utf8")) === "from the file, and a note typed in the memo");
      },
      leave: backToTheList,
    },
  ];
  for (const row of rows) {
    await row.list();
    const name = path.basename(row.file);
    assert.equal(await rowBytes(name), formatBytes(statSync(row.file).size), `${row.what}: the listed size`);
    await row.edit();
    await watchPageCalls();
    await row.leave();
    const expected = formatBytes(statSync(row.file).size);
    let shown = null;
    try {
      await waitFor(`${row.what}: the new byte size`, async () => (shown = await rowBytes(name)) === expected, 15_000);
    } catch (error) {
      assert.equal(shown, expected, `${row.what}: the byte size shown after leaving`);
      throw error;
    }
    assert.deepEqual(await sentCalls("list_browser_dir"), [], `${row.what}: leaving listed the folder again`);
  }
  await rm(diary);
});

test("two files whose names differ only by letter case are selected and deleted apart", async () => {
  await writeFile(path.join(desktop, "Case.txt"), "upper");
  await writeFile(path.join(desktop, "case.txt"), "lower");
  await openPlace("desktop", desktop);
  await page(`${itemSelector("case.txt")}.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, ctrlKey: true })); return true;`);
  assert.deepEqual(
    await page("return [...document.querySelectorAll('#file-browser-list .is-selected .file-browser-name')].map((e) => e.textContent);"),
    ["case.txt"],
  );
  await page("document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Delete', bubbles: true, cancelable: true })); return true;");
  await waitFor("the delete dialog", () => page("return !document.querySelector('#fs-delete-overlay').hidden;"));
  assert.match(await page("return document.querySelector('#fs-delete-message').textContent;"), /「case\.txt」|"case\.txt"/);
  await page("document.querySelector('#fs-delete-submit').click(); return true;");
  // The list is empty while the folder is listed again: the wait is for the
  // new listing, without the deleted file and with the other one.
  await waitForNames((names) => !names.includes("case.txt") && names.includes("Case.txt"),
    "the deleted file to leave the list while the other stays");
  assert.equal(await readFile(path.join(desktop, "Case.txt"), "utf8"), "upper");
  assert.ok(!existsSync(path.join(desktop, "case.txt")));
  await rm(path.join(desktop, "Case.txt"));
});

const typeFilter = (text) => page(`const field = document.querySelector('#file-browser-search');
  field.value = args[0]; field.dispatchEvent(new Event('input')); return true;`, [text]);

test("in the tiles view, the photos the filter hides have their details probed while the shown one's wait for its picture", async () => {
  const folder = path.join(desktop, "filtered photos");
  await mkdir(folder);
  const names = ["hidden one.jpg", "hidden two.jpg", "kept.jpg"];
  for (const name of names) ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x240", "-frames:v", "1", path.join(folder, name));
  const [hiddenOne, hiddenTwo, kept] = names.map((name) => path.join(folder, name));
  await openPlace("desktop", desktop);
  await page("document.querySelector('#file-browser-view-tiles').click(); return true;");

  // No picture arrives, so the details that follow the pictures wait; the
  // filter then draws only kept.jpg.
  await watchPageCalls();
  await page("window.__hold = 'get_image_thumbnail'; return true;");
  await clickItem("filtered photos");
  await waitForListing(folder);
  await typeFilter("kept");
  assert.deepEqual(await listedNames(), ["kept.jpg"]);
  const probed = async () => (await sentCalls("allow_video")).map((call) => call.args.path);
  await waitFor("the details probes of the hidden photos", async () => {
    const paths = await probed();
    return paths.includes(hiddenOne) && paths.includes(hiddenTwo);
  }, 15_000);
  assert.equal((await probed()).includes(kept), false, "the shown photo's details were probed before its picture");

  await typeFilter("");
  await releaseHeldCalls();
  await page("document.querySelector('#file-browser-view-list').click(); return true;");
  await openPlace("desktop", desktop);
  await rm(folder, { recursive: true });
});

test("in the tiles view, the photos the filter shows get their pixel sizes while the hidden ones' probes hang, and the hidden ones are probed after them", async () => {
  const folder = path.join(desktop, "mostly hidden photos");
  await mkdir(folder);
  // The hidden photos come first in the listing, more of them than there
  // are probe places.
  const hiddenNames = Array.from({ length: 8 }, (_, index) => `a photo ${index + 1}.jpg`);
  const shownNames = ["kept 1.jpg", "kept 2.jpg"];
  for (const name of [...hiddenNames, ...shownNames]) {
    ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x240", "-frames:v", "1", path.join(folder, name));
  }
  const hiddenPaths = hiddenNames.map((name) => path.join(folder, name));
  await openPlace("desktop", desktop);
  await page("document.querySelector('#file-browser-view-tiles').click(); return true;");

  // The hidden photos' pictures and probes hang until released, so the
  // unfiltered listing asks no details of them before the filter is typed.
  await watchPageCalls();
  await page(`window.__hold = (command, args) =>
    ["get_image_thumbnail", "allow_video"].includes(command) && !args.path.includes("/kept ");
    return true;`);
  await clickItem("mostly hidden photos");
  await waitForListing(folder);
  await typeFilter("kept");
  assert.deepEqual(await listedNames(), shownNames);
  const pixelSizes = () => page(`return [...document.querySelectorAll('#file-browser-list .file-browser-item')]
    .map((item) => item.querySelector('.file-browser-kind').textContent.split(' · ')[0]);`);
  await waitFor("the shown photos' pixel sizes", async () => (await pixelSizes()).every((text) => text === "320×240px"), 15_000);
  const hiddenProbes = async () => (await sentCalls("allow_video")).map((call) => call.args.path).filter((sent) => hiddenPaths.includes(sent));
  assert.deepEqual(await hiddenProbes(), hiddenPaths.slice(0, HIDDEN_DETAILS_LIMIT),
    "the first hidden photos' probes were out (and hang), in the listing's order, and no more of them than their places");

  // Once those end, the other hidden photos are probed, each once.
  await releaseHeldCalls();
  await waitFor("the probes of every hidden photo", async () => (await hiddenProbes()).length >= hiddenPaths.length, 15_000);
  assert.deepEqual(await hiddenProbes(), hiddenPaths);

  await typeFilter("");
  await page("document.querySelector('#file-browser-view-list').click(); return true;");
  await openPlace("desktop", desktop);
  await rm(folder, { recursive: true });
});

test("the delete question calls a selected folder a folder when its row is not built yet", async () => {
  const folder = path.join(desktop, "many folders");
  const last = "folder 120";
  for (let index = 1; index <= 120; index += 1) {
    await mkdir(path.join(folder, `folder ${String(index).padStart(3, "0")}`), { recursive: true });
  }
  await openPlace("desktop", desktop);
  await page("document.querySelector('#file-browser-view-tiles').click(); return true;");
  await clickItem("many folders");
  await waitForListing(folder);
  await waitFor("the last folder's row", () => page(`return !!${itemSelector(last)};`));
  await page(`${itemSelector(last)}.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, ctrlKey: true })); return true;`);
  assert.deepEqual(await selectedNames(), [last]);

  // The list view builds its first rows at once and the rest after the next
  // frame: the Delete key comes before it, while the selected row is not built.
  const asked = await page(`document.querySelector('#file-browser-view-list').click();
    const built = !!${itemSelector(last)};
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Delete', bubbles: true, cancelable: true }));
    return { built, message: document.querySelector('#fs-delete-message').textContent };`);
  assert.equal(asked.built, false, "the selected folder's row was built before Delete");
  assert.match(asked.message, /^(Delete the folder "folder 120"\?|フォルダ「folder 120」を削除しますか？)\n/);

  await page("document.querySelector('#fs-delete-cancel').click(); return true;");
  assert.equal(await page("return document.querySelector('#fs-delete-overlay').hidden;"), true);
  await page("document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true })); return true;");
  await openPlace("desktop", desktop);
  await rm(folder, { recursive: true });
});
