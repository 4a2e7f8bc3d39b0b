// A double-click on an entry of the file browser with the real pointer
// (xdotool under a window manager), in the list view and the largest icon
// view: the first press opens the entry, the second lands on what it opened
// (the new listing, the image, the text, the audio list) and does nothing
// there. A double-click made wholly inside an image or a text already shown
// keeps its meaning. The same holds for another item of the audio list and
// the image list.
//
// What counts as a double-click is the desktop's own setting: the test gives
// GTK a double-click time long enough for the opened view to appear on a
// loaded machine before the second press, as a user with a slow double-click
// would set it.
import assert from "node:assert/strict";
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { startAppUnderWindowManager, waitForMainPage } from "./lib/harness.mjs";
import { ffmpeg } from "./lib/fixtures.mjs";
import { imagePageTools } from "./lib/image-tools-page.mjs";
import { waitFor } from "./lib/processes.mjs";
import { realPointerTools } from "./lib/real-pointer.mjs";

const DOUBLE_CLICK_TIME_MS = 20_000;
// Long words, so that a press on the text nearly always meets a letter.
const WORD = "extraordinarily";

let desktop;

async function prepareHome(profile) {
  desktop = path.join(profile.env.HOME, "Desktop");
  await mkdir(path.join(desktop, "1 folder", "A", "B"), { recursive: true });
  for (const folder of ["2 image", "3 text", "4 audio"]) await mkdir(path.join(desktop, folder));
  ffmpeg("-f", "lavfi", "-i", "testsrc=size=640x480", "-frames:v", "1", path.join(desktop, "2 image", "photo.jpg"));
  await writeFile(path.join(desktop, "3 text", "notes.txt"), `${`${WORD} `.repeat(30)}\n`.repeat(60));
  for (const name of ["song 1.mp3", "song 2.mp3"]) {
    ffmpeg("-f", "lavfi", "-i", "sine=frequency=440", "-t", "120", "-c:a", "libmp3lame", path.join(desktop, "4 audio", name));
  }
  await mkdir(path.join(desktop, "5 images"));
  for (const name of ["pic 1.png", "pic 2.png"]) {
    ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x240", "-frames:v", "1", path.join(desktop, "5 images", name));
  }
  await writeFile(path.join(profile.env.XDG_CONFIG_HOME, "user-dirs.dirs"), 'XDG_DESKTOP_DIR="$HOME/Desktop"\n');
  const gtkConfig = path.join(profile.env.XDG_CONFIG_HOME, "gtk-3.0");
  await mkdir(gtkConfig, { recursive: true });
  await writeFile(path.join(gtkConfig, "settings.ini"), `[Settings]\ngtk-double-click-time=${DOUBLE_CLICK_TIME_MS}\n`);
}

// Each row: the folder that holds the entry, the entry (its first item), when
// its view is open, when the page has done whatever the second press started,
// and what the page shows then.
const rows = [
  {
    folder: "1 folder",
    entry: "A",
    opened: `return document.querySelector('#file-browser-path').textContent.endsWith('/A')
               && document.querySelector('#file-browser-list .file-browser-item') !== null;`,
    settled: "return !/^(読み込み中…|Loading…)$/.test(document.querySelector('#file-browser-status').textContent);",
    outcome: `return { folder: document.querySelector('#file-browser-path').textContent.split('/').slice(-2).join('/') };`,
    expected: { folder: "1 folder/A" },
    under: "B",
  },
  {
    folder: "2 image",
    entry: "photo.jpg",
    opened: `const image = document.querySelector('#image-view');
             return document.querySelector('#filename').textContent === 'photo.jpg' && image.complete && image.naturalWidth > 0;`,
    settled: "return true;",
    outcome: "return { zoom: document.querySelector('#image-zoom-label').textContent };",
    expected: { zoom: "100%" },
    under: "image-view",
  },
  {
    folder: "3 text",
    entry: "notes.txt",
    opened: `const body = document.querySelector('#text-stage-body');
             return !document.querySelector('#text-stage').hidden && body.value.startsWith(${JSON.stringify(WORD)});`,
    settled: "return true;",
    outcome: `const body = document.querySelector('#text-stage-body');
              return { selected: body.value.slice(body.selectionStart, body.selectionEnd),
                       offer: document.querySelector('.selection-translate-button') !== null };`,
    expected: { selected: "", offer: false },
    under: "text-stage-body",
  },
  {
    folder: "4 audio",
    entry: "song 1.mp3",
    opened: `const video = document.querySelector('#video');
             return document.querySelector('#filename').textContent === 'song 1.mp3' && video.readyState >= 2 && !video.paused
               && document.querySelector('#audio-playlist-list .audio-playlist-item.is-current') !== null;`,
    settled: "return document.querySelector('#video').readyState >= 2;",
    outcome: `return { file: document.querySelector('#filename').textContent, paused: document.querySelector('#video').paused };`,
    expected: { file: "song 1.mp3", paused: false },
    under: "song 1.mp3",
  },
];

// What lies under a point of the page: a list item by its name, else the id.
const UNDER_SCRIPT = `const hit = document.elementFromPoint(args[0], args[1]);
  const item = hit?.closest('.file-browser-item, .audio-playlist-item');
  if (item) return item.querySelector('.file-browser-name, .audio-playlist-item-name').textContent;
  return hit?.closest('[id]')?.id ?? null;`;

// The application under a window manager, its home prepared.
const startOnDesktop = () => startAppUnderWindowManager({
  screen: { width: 1366, height: 768 },
  prepare: prepareHome,
  ready: waitForMainPage,
});

// The page's scripts and the real pointer on the main window.
function realPresses(app) {
  const page = async (script, args = []) => {
    const answer = await app.evaluate(script, args);
    if ("error" in answer) throw new Error(answer.error);
    return answer.value;
  };
  const { xdotool, moveSeen: moveTo } = realPointerTools(() => app, page);
  const pressAt = async (point) => {
    await moveTo(point);
    xdotool("click", "1");
  };
  const centreOf = (selector) => page(
    `const box = document.querySelector(args[0]).getBoundingClientRect();
     return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };`,
    [selector]);
  return { page, xdotool, moveTo, pressAt, centreOf };
}

test("the second press of a double-click that opened an entry does nothing; a double-click inside a shown image or text keeps its meaning", async () => {
  const app = await startOnDesktop();
  try {
    const { page, xdotool, moveTo, pressAt, centreOf } = await realPresses(app);
    const itemNamed = (name) => `[...document.querySelectorAll('#file-browser-list .file-browser-item')]
      .find((item) => item.querySelector('.file-browser-name').textContent === ${JSON.stringify(name)})`;

    const listedFolder = (folder) => page(
      "return document.querySelector('#file-browser-path').textContent === args[0] && document.querySelector('#file-browser-list .file-browser-item') !== null;",
      [folder]);

    // Back to the browser, at the Desktop, then into one of its folders
    // (these clicks come from the page, not the pointer).
    async function showFolder(folder) {
      await page(`if (document.querySelector('#empty').hidden) {
          (document.querySelector('#text-stage').hidden ? document.querySelector('#media-back') : document.querySelector('#text-stage-back')).click();
        }
        return true;`);
      await waitFor("the file browser", () => page("return !document.querySelector('#empty').hidden;"));
      await page("document.querySelector('.file-browser-place[data-place-id=desktop]').click(); return true;");
      await waitFor("the Desktop", () => listedFolder(desktop));
      await page(`${itemNamed(path.basename(folder))}.click(); return true;`);
      await waitFor(`the folder ${path.basename(folder)}`, () => listedFolder(folder));
    }

    // A press on the status line, far from every entry, starts a new click
    // count: the next press on an entry is a first press again.
    const freshClickCount = async () => pressAt(await centreOf("#file-browser-status"));

    const outcomes = [];
    const expected = [];
    for (const mode of ["list", "large-icons"]) {
      for (const row of rows) {
        await showFolder(path.join(desktop, row.folder));
        await page(`document.querySelector('#file-browser-view-${mode}').click(); return true;`);
        await freshClickCount();
        // Near the entry's top left corner, inside it in both views: the
        // spot where the opened view has something that answers a press.
        const point = await page(
          `const item = ${itemNamed(row.entry)};
           if (item !== item.parentElement.firstElementChild) throw new Error('not the first entry');
           const box = item.getBoundingClientRect();
           return { x: Math.round(box.left + 24), y: Math.round(box.top + 12) };`);
        await pressAt(point);
        await waitFor(`${row.entry} opened`, () => page(row.opened), 30_000);
        const under = await page(UNDER_SCRIPT, [point.x, point.y]);
        xdotool("click", "1");
        // The page has handled the second press once it sees the next move.
        await moveTo({ x: point.x + 1, y: point.y });
        await waitFor("the page at rest", () => page(row.settled), 30_000);
        await app.screenshot(`double-click-${mode}-${row.folder.replace(" ", "-")}`);
        outcomes.push({ mode, entry: row.entry, under, ...(await page(row.outcome)) });
        expected.push({ mode, entry: row.entry, under: row.under, ...row.expected });
      }
    }
    assert.deepEqual(outcomes, expected);

    // A double-click made wholly inside an image or a text already shown
    // keeps its meaning: the image zooms to 200 %, the word is selected.
    // Its first press lies far from the presses before it, so the system
    // counts it as a first press.
    const kept = [
      { row: rows[1], on: "#image-viewport", meaning: "the image zoomed",
        check: "return document.querySelector('#image-zoom-label').textContent === '200%';" },
      { row: rows[2], on: "#text-stage-body", meaning: "a word selected",
        check: `const body = document.querySelector('#text-stage-body');
                return body.value.slice(body.selectionStart, body.selectionEnd) === ${JSON.stringify(WORD)};` },
    ];
    for (const { row, on, meaning, check } of kept) {
      await showFolder(path.join(desktop, row.folder));
      await page(`${itemNamed(row.entry)}.click(); return true;`);
      await waitFor(`${row.entry} opened`, () => page(row.opened), 30_000);
      await moveTo(await centreOf(on));
      xdotool("click", "--repeat", "2", "--delay", "100", "1");
      await waitFor(`${meaning} by a double-click`, () => page(check), 10_000);
    }
  } finally {
    await app.stop();
  }
});

// In the audio list and the image list, a double-click on another item opens
// it once: the second press lands on the item just opened and does nothing,
// so the track keeps playing. A single click on the open track later still
// pauses it.
test("a double-click on another item of the audio list or the image list opens it once and leaves the track playing", async () => {
  const app = await startOnDesktop();
  try {
    const { page, xdotool, moveTo, pressAt, centreOf } = await realPresses(app);
    const { open } = imagePageTools(() => app);
    // Counts the opens of each path (every open asks for its access first).
    await page(`window.__opened = {};
      const send = window.fetch.bind(window);
      window.fetch = (url, init = {}) => {
        if (String(url) === 'ipc://localhost/allow_video') {
          const { path } = JSON.parse(init.body);
          window.__opened[path] = (window.__opened[path] ?? 0) + 1;
        }
        return send(url, init);
      };
      return true;`);
    const itemOf = (list, name) => `[...document.querySelectorAll('${list} button')]
      .find((item) => item.title.endsWith('/' + ${JSON.stringify(name)}))`;
    const centreOfItem = (list, name) => page(
      `const box = ${itemOf(list, name)}.getBoundingClientRect();
       return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };`);
    // A press on the file name line, far from every item, starts a new click
    // count: the next press on an item is a first press again.
    const freshClickCount = async () => pressAt(await centreOf("#filename"));
    const track = () => page(
      "const video = document.querySelector('#video'); return { file: document.querySelector('#filename').textContent, paused: video.paused };");

    // Audio: song 1 plays; a double-click on song 2, whose second press comes
    // once song 2 plays (the test's double-click time is long).
    const songs = path.join(desktop, "4 audio");
    await open(path.join(songs, "song 1.mp3"));
    const playing = (name) => page(
      `const video = document.querySelector('#video');
       const current = document.querySelector('#audio-playlist-list .audio-playlist-item.is-current');
       return document.querySelector('#filename').textContent === args[0] && video.readyState >= 2 && !video.paused
         && current !== null && current.title.endsWith('/' + args[0]);`, [name]);
    await waitFor("song 1 playing in its list", () => playing("song 1.mp3"), 30_000);
    await freshClickCount();
    const song2 = await centreOfItem("#audio-playlist-list", "song 2.mp3");
    await pressAt(song2);
    await waitFor("song 2 playing", () => playing("song 2.mp3"), 30_000);
    xdotool("click", "1");
    // The page has handled the second press once it sees the next move.
    await moveTo({ x: song2.x + 1, y: song2.y });
    const afterDoubleClick = await track();

    // A single click on the open track pauses it.
    await freshClickCount();
    await pressAt(song2);
    await moveTo({ x: song2.x, y: song2.y + 1 });
    await waitFor("the click's pause", async () => (await track()).paused, 10_000).catch(() => {});
    const afterSingleClick = await track();

    // Images: a quick double-click on pic 2 while pic 1 is shown.
    const pictures = path.join(desktop, "5 images");
    await open(path.join(pictures, "pic 1.png"));
    const shown = (name) => page(
      `const image = document.querySelector('#image-view');
       return document.querySelector('#filename').textContent === args[0] && image.complete && image.naturalWidth > 0
         && document.querySelectorAll('#image-playlist-list .image-playlist-item').length === 2;`, [name]);
    await waitFor("pic 1 shown with its list", () => shown("pic 1.png"), 30_000);
    await freshClickCount();
    const pic2 = await centreOfItem("#image-playlist-list", "pic 2.png");
    await moveTo(pic2);
    xdotool("click", "--repeat", "2", "--delay", "1", "1");
    await moveTo({ x: pic2.x + 1, y: pic2.y });
    await waitFor("pic 2 shown", () => shown("pic 2.png"), 30_000);
    // Any open the second press started has run by the next frames.
    await page("await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))); return true;");
    const picOpens = await page("return window.__opened[args[0]] ?? 0;", [path.join(pictures, "pic 2.png")]);

    assert.deepEqual(
      { afterDoubleClick, afterSingleClick, picOpens },
      {
        afterDoubleClick: { file: "song 2.mp3", paused: false },
        afterSingleClick: { file: "song 2.mp3", paused: true },
        picOpens: 1,
      });
  } finally {
    await app.stop();
  }
});
