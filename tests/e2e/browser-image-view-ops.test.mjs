// File operations made in the image view while the file list is off screen,
// driven with the pointer and the keys: a rename in the image view's list, a
// move by dragging an image onto a place, and a delete. After "Back to the
// list" the list shows the folder as it is now on disk. With nothing changed,
// Back only scrolls the closed file into view and sends no listing.
import assert from "node:assert/strict";
import { copyFileSync, existsSync, readdirSync } from "node:fs";
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, test } from "node:test";
import { startAppUnderWindowManager } from "./lib/harness.mjs";
import { ffmpeg } from "./lib/fixtures.mjs";
import { pointerTools } from "./lib/pointer.mjs";
import { waitFor } from "./lib/processes.mjs";

const IMAGE_COUNT = 40;
const imageName = (number) => `img${String(number).padStart(2, "0")}.jpg`;

let app;
let desktop;
let pictures;

async function page(script, args = []) {
  const answer = await app.evaluate(script, args);
  if ("error" in answer) throw new Error(answer.error);
  return answer.value;
}

const { perform, centreOf, click } = pointerTools(() => app, page);

const browserStatus = () => page("return document.querySelector('#file-browser-status').textContent;");
const listedNames = () =>
  page("return [...document.querySelectorAll('#file-browser-list .file-browser-item')].map((e) => e.querySelector('.file-browser-name').textContent);");
const diskNames = () => readdirSync(desktop).sort();

before(async () => {
  app = await startAppUnderWindowManager({
    prepare: async (profile) => {
      const home = profile.env.HOME;
      desktop = path.join(home, "Desktop");
      pictures = path.join(home, "Pictures");
      await mkdir(desktop, { recursive: true });
      await mkdir(pictures, { recursive: true });
      const first = path.join(desktop, imageName(1));
      ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x240", "-frames:v", "1", first);
      for (let number = 2; number <= IMAGE_COUNT; number += 1) copyFileSync(first, path.join(desktop, imageName(number)));
      await writeFile(path.join(profile.env.XDG_CONFIG_HOME, "user-dirs.dirs"),
        'XDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_PICTURES_DIR="$HOME/Pictures"\n');
    },
    ready: async (started) => {
      app = started;
      await waitFor("the Desktop's listing", async () => {
        const state = await page(`return [document.querySelector('#file-browser-path')?.textContent ?? '',
          document.querySelectorAll('#file-browser-list .file-browser-item').length];`);
        return state[0] === desktop && state[1] === IMAGE_COUNT;
      });
    },
  });
  // Every page call from here on, by command name, as the page sends it.
  await page(`const send = window.fetch.bind(window);
    window.__sentCommands = [];
    window.fetch = (url, init) => {
      const text = String(url);
      if (text.startsWith("ipc://localhost/")) window.__sentCommands.push(decodeURIComponent(text.slice(16)));
      return send(url, init);
    };
    return true;`);
});

after(async () => {
  await app?.stop();
});

const sentSince = async (mark, command) =>
  (await page("return window.__sentCommands.slice(args[0]);", [mark])).filter((name) => name === command).length;
const sentMark = () => page("return window.__sentCommands.length;");

const browserItem = (name) =>
  `[...document.querySelectorAll('#file-browser-list .file-browser-item')].find((e) => e.dataset.path.endsWith('/' + ${JSON.stringify(name)}))`;
const imageListItem = (name) =>
  `[...document.querySelectorAll('#image-playlist-list .image-playlist-item')].find((e) => e.dataset.path.endsWith('/' + ${JSON.stringify(name)}))`;

// pointerTools aims at a selector; these items are found by their names.
// Thumbnails load as they come near the view and may move the item, so it
// is aimed at once it stays in place with its pictures loaded.
async function markTarget(script) {
  await page(`document.querySelectorAll('[data-e2e-target]').forEach((e) => e.removeAttribute('data-e2e-target'));
    const target = ${script};
    if (!target) throw new Error('no such element');
    target.dataset.e2eTarget = '';
    return true;`);
  let last = null;
  await waitFor("the item in view and at rest", async () => {
    const now = await page(`const target = document.querySelector('[data-e2e-target]');
      target.scrollIntoView({ block: 'center' });
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const box = target.getBoundingClientRect();
      return JSON.stringify([box.left, box.top, [...target.querySelectorAll('img')].every((img) => img.complete)]);`);
    const atRest = now === last && JSON.parse(now)[2];
    last = now;
    return atRest;
  });
  return "[data-e2e-target]";
}

const pressKeys = (keys) => perform([{
  type: "key", id: "keyboard",
  actions: [...keys].flatMap((value) => [{ type: "keyDown", value }, { type: "keyUp", value }]),
}]);

const shownImage = () => page("return document.querySelector('#image-stage').hidden ? null : document.querySelector('#filename').textContent;");

// Opens `name` with a click in the file list and waits for its folder's images.
async function openFromList(name) {
  await click(await markTarget(browserItem(name)));
  await waitFor(`${name} in the image view`, async () => (await shownImage()) === name &&
    (await page("return document.querySelectorAll('#image-playlist-list .image-playlist-item').length;")) > 0);
}

async function backToTheList() {
  await click("#media-back");
  await waitFor("the file list", () => page("return !document.querySelector('#empty').hidden;"));
}

// After the list is shown again: two frames (the reveal's wait) and one
// turn, so a listing the return started has been sent.
const settle = () => page("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); await new Promise((r) => setTimeout(r, 0)); return true;");

// The names listed but gone from the folder, and those in the folder but
// not listed.
async function listingAgainstDisk() {
  const listed = await listedNames();
  const onDisk = diskNames();
  return { listedButGone: listed.filter((name) => !onDisk.includes(name)), notListed: onDisk.filter((name) => !listed.includes(name)) };
}

const agreesWithDisk = ({ listedButGone, notListed }) => listedButGone.length === 0 && notListed.length === 0;

// The list shows what the folder holds.
async function expectListingOfDisk() {
  try {
    await waitFor("the listing of the folder as it is on disk", async () =>
      agreesWithDisk(await listingAgainstDisk()) && !/Loading|読み込み中/.test(await browserStatus()), 15_000);
  } catch (error) {
    await app.screenshot("image-view-ops-stale-list");
    assert.deepEqual(await listingAgainstDisk(), { listedButGone: [], notListed: [] }, "the file list after Back");
    throw error;
  }
}

// Each row starts at the Desktop listed afresh, whatever the row before left.
async function startFromAFreshListing() {
  await app.session.request("DELETE", "/actions");
  if (await page("return document.querySelector('#empty').hidden;")) await backToTheList();
  await click('.file-browser-place[data-place-id="desktop"]');
  await waitFor("a fresh listing of the Desktop", async () =>
    !/Loading|読み込み中/.test(await browserStatus()) && agreesWithDisk(await listingAgainstDisk()));
}

async function rightClick(selector) {
  const { x, y } = await centreOf(selector);
  await perform([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
    { type: "pointerMove", origin: "viewport", x, y },
    { type: "pointerDown", button: 2 },
    { type: "pointerUp", button: 2 },
  ] }]);
  await waitFor("the context menu", () => page("return !document.querySelector('#fs-context-menu').hidden;"));
}

// Whether the item of `name` lies in the middle of the list's view.
const centredInList = (name) => page(`const list = document.querySelector('#file-browser-list').getBoundingClientRect();
  const item = ${browserItem(name)}?.getBoundingClientRect();
  if (!item) return false;
  return Math.abs((item.top + item.bottom) / 2 - (list.top + list.bottom) / 2) <= item.height;`);

// Opens img01, steps to a far image through the image view's list, and goes
// back: the list scrolls to that image and asks the back end nothing.
async function backWithNothingChanged(far) {
  await page("document.querySelector('#file-browser-list').scrollTop = 0; return true;");
  await openFromList(imageName(1));
  await click(await markTarget(imageListItem(far)));
  await waitFor(`${far} shown`, async () => (await shownImage()) === far);
  const mark = await sentMark();
  await backToTheList();
  await waitFor(`${far} scrolled into the middle of the list`, () => centredInList(far));
  await settle();
  assert.deepEqual([await sentSince(mark, "list_browser_dir"), await sentSince(mark, "list_browser_places")], [0, 0],
    "Back with nothing changed sends no listing");
}

test("Back with nothing changed reveals the closed image without listing the folder again", async () => {
  await backWithNothingChanged(imageName(30));
});

const rows = [
  {
    what: "dragging img04.jpg from the image view's list onto the Pictures place",
    async act() {
      const from = await centreOf(await markTarget(imageListItem("img04.jpg")));
      const pointer = (actions) => perform([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }]);
      await pointer([
        { type: "pointerMove", origin: "viewport", x: from.x, y: from.y },
        { type: "pointerDown", button: 0 },
        { type: "pointerMove", origin: "viewport", duration: 50, x: from.x + 12, y: from.y + 12 },
      ]);
      await waitFor("the move targets", () => page(`return !document.querySelector('#fs-move-overlay').hidden &&
        [...document.querySelectorAll('#fs-move-targets .fs-move-target')].some((b) => b.dataset.dropDir === args[0]);`, [pictures]));
      const to = await page(`const box = [...document.querySelectorAll('#fs-move-targets .fs-move-target')]
          .find((b) => b.dataset.dropDir === args[0]).getBoundingClientRect();
        return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };`, [pictures]);
      await pointer([
        { type: "pointerMove", origin: "viewport", duration: 100, x: to.x, y: to.y - 3 },
        { type: "pointerMove", origin: "viewport", duration: 50, x: to.x, y: to.y },
        { type: "pointerUp", button: 0 },
      ]);
      await app.session.request("DELETE", "/actions");
      await waitFor("the image view's list without it", () => page(`return !${imageListItem("img04.jpg")};`));
    },
    changed: () => !existsSync(path.join(desktop, "img04.jpg")) && existsSync(path.join(pictures, "img04.jpg")),
  },
  {
    what: "renaming img03.jpg in the image view's list (menu by the pointer, name by the keys)",
    async act() {
      await rightClick(await markTarget(imageListItem("img03.jpg")));
      await click("#fs-context-rename");
      await waitFor("the rename field", () => page("return document.activeElement?.id === 'fs-rename-input';"));
      // The stem is selected: typing replaces it and keeps ".jpg".
      await pressKeys("renamed03\uE007");
      await waitFor("the image view's list with the new name", () => page(`return !!${imageListItem("renamed03.jpg")};`));
    },
    changed: () => !existsSync(path.join(desktop, "img03.jpg")) && existsSync(path.join(desktop, "renamed03.jpg")),
  },
  {
    what: "deleting img05.jpg from the image view's list",
    async act() {
      await rightClick(await markTarget(imageListItem("img05.jpg")));
      await click("#fs-context-delete");
      await waitFor("the delete question", () => page("return !document.querySelector('#fs-delete-overlay').hidden;"));
      await click("#fs-delete-submit");
      await waitFor("the image view's list without it", () => page(`return !${imageListItem("img05.jpg")};`));
    },
    changed: () => !existsSync(path.join(desktop, "img05.jpg")),
  },
];

for (const row of rows) {
  test(`after ${row.what}, Back lists the folder as it is`, async () => {
    await startFromAFreshListing();
    await openFromList(imageName(30));
    await row.act();
    assert.ok(row.changed(), "the operation changed the folder");
    await backToTheList();
    await expectListingOfDisk();
    await waitFor("the closed image in the middle of the new listing", () => centredInList(imageName(30)));
  });
}

test("a listing after a change makes the next Back quick again, and the renamed image opens", async () => {
  await openFromList("renamed03.jpg");
  await backToTheList();
  await backWithNothingChanged(imageName(30));
});
