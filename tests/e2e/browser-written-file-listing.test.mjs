// A picture the image tools write into the folder the file list shows, its
// write let go once the list is back on screen: the folder is listed again
// where the list stood, with the row at the top of the view in its place and
// the selection kept; and a folder the user asked for while the write went on
// is listed, not the one the picture was written into.
import assert from "node:assert/strict";
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, test } from "node:test";
import { ffmpeg } from "./lib/fixtures.mjs";
import { startApp } from "./lib/harness.mjs";
import { imagePageTools } from "./lib/image-tools-page.mjs";
import { waitFor } from "./lib/processes.mjs";

const NOTES = 150;

let app;
let desktop;
let shelf;
const photo = () => path.join(shelf, "photo.jpg");

const { page, command, imageDrawn, rotateAndHoldSave, waitForFile } = imagePageTools(() => app);

before(async () => {
  app = await startApp({
    prepare: async (profile) => {
      desktop = path.join(profile.env.HOME, "Desktop");
      shelf = path.join(desktop, "shelf");
      await mkdir(shelf, { recursive: true });
      ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x240", "-frames:v", "1", photo());
      for (let index = 0; index < NOTES; index += 1) {
        await writeFile(path.join(shelf, `note${String(index).padStart(3, "0")}.txt`), "a note\n");
      }
      await writeFile(path.join(profile.env.XDG_CONFIG_HOME, "user-dirs.dirs"), 'XDG_DESKTOP_DIR="$HOME/Desktop"\n');
    },
  });
  await waitFor("the Desktop listed", () => page("return document.querySelector('#file-browser-path').textContent === args[0];", [desktop]), 30_000);
  // Every listing the page asks for can be held until the test lets it go.
  await page(`const send = window.fetch.bind(window);
    window.__heldListings = [];
    window.__holdListings = false;
    window.__listingCalls = 0;
    window.fetch = (url, init = {}) => {
      if (String(url) !== 'ipc://localhost/list_browser_dir') return send(url, init);
      window.__listingCalls += 1;
      if (!window.__holdListings) return send(url, init);
      return new Promise((resolve, reject) => window.__heldListings.push(() => send(url, init).then(resolve, reject)));
    };
    return true;`);
});

after(async () => {
  await app?.stop();
});

const browserItem = (file) =>
  `[...document.querySelectorAll('#file-browser-list .file-browser-item')].find((e) => e.dataset.path === ${JSON.stringify(file)})`;
const browserPath = () => page("return document.querySelector('#file-browser-path').textContent;");
const listingDone = () => page("return !/Loading|読み込み中/.test(document.querySelector('#file-browser-status').textContent);");
const listed = (file) => page(`return !!${browserItem(file)};`);

async function enterShelf() {
  if ((await browserPath()) !== shelf) {
    await page(`${browserItem(shelf)}.click(); return true;`);
    await waitFor("the shelf's listing", async () => (await browserPath()) === shelf && (await listingDone()), 30_000);
  }
}

// Opens the photo, turns it a quarter and saves it as `saved` with the write
// held, and goes back to the list while the write waits.
async function holdSaveAndGoBack(saved) {
  await waitFor("the photo's row", () => listed(photo()));
  await page(`${browserItem(photo())}.click(); return true;`);
  await imageDrawn("photo.jpg");
  await rotateAndHoldSave(saved);
  await page("document.querySelector('#media-back').click(); return true;");
  await waitFor("the file list", () => page("return !document.querySelector('#empty').hidden;"));
  // The closed photo is scrolled into view two frames after the list shows.
  await page("await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(resolve)))); return true;");
}

async function letTheWriteGo(saved) {
  assert.deepEqual(await command("e2e_hold_image_saves", { hold: false }), { waiting: 1 });
  await waitForFile(saved);
  await waitFor("the save's report", () => page("return document.querySelector('#status').textContent.includes(args[0]);", [path.basename(saved)]), 30_000);
}

// The first row in the list's view, with how far its top lies below the view's top.
const TOP_ROW_SCRIPT = `
  const list = document.querySelector('#file-browser-list');
  const top = list.getBoundingClientRect().top + list.clientTop;
  const row = [...list.querySelectorAll('.file-browser-item')].find((item) => item.getClientRects().length > 0 && item.getBoundingClientRect().bottom > top);
  return { path: row.dataset.path, offset: Math.round(row.getBoundingClientRect().top - top) };`;

const selectedPaths = () => page("return [...document.querySelectorAll('#file-browser-list .file-browser-item.is-selected')].map((item) => item.dataset.path);");

test("a picture written into the folder on screen lists it again in place: the row at the top of the view stays there, and the selection stays", async () => {
  await enterShelf();
  const saved = path.join(shelf, "turned.jpg");
  await holdSaveAndGoBack(saved);
  const chosen = path.join(shelf, "note090.txt");
  await page(`const list = document.querySelector('#file-browser-list');
    list.scrollTop = 2000;
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    ${browserItem(chosen)}.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, ctrlKey: true }));
    return true;`);
  const topRow = await page(TOP_ROW_SCRIPT);
  assert.ok(topRow.path.endsWith(".txt") && topRow.path !== path.join(shelf, "note000.txt"), `the list was scrolled down (${topRow.path})`);
  assert.deepEqual(await selectedPaths(), [chosen]);
  const listings = await page("return window.__listingCalls;");

  await letTheWriteGo(saved);
  await waitFor("turned.jpg listed", async () => (await page("return window.__listingCalls;")) > listings && (await listingDone()) && (await listed(saved)), 30_000);
  assert.deepEqual(await page(TOP_ROW_SCRIPT), topRow, "the row at the top of the view stayed in its place");
  assert.deepEqual(await selectedPaths(), [chosen], "the selection stayed");
});

test("a folder asked for while a picture is written into the folder on screen is the one listed", async () => {
  await enterShelf();
  const saved = path.join(shelf, "turned again.jpg");
  await holdSaveAndGoBack(saved);
  await page("window.__holdListings = true; document.querySelector('#file-browser-up').click(); return true;");
  await waitFor("the Desktop asked for", () => page("return window.__heldListings.length === 1;"));
  await letTheWriteGo(saved);
  await page("window.__holdListings = false; for (const go of window.__heldListings.splice(0)) go(); return true;");
  await waitFor("a listing shown", listingDone, 30_000);
  assert.equal(await browserPath(), desktop, "the folder the user asked for is shown");
  assert.equal(await listed(shelf), true, "the Desktop's entries are listed");
});
