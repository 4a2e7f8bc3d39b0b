// Rules against text selection, in the form this WebKitGTK reads
// (-webkit-user-select): the toolbar's buttons in the edit mode, the places
// column and the image view's list select no text, while the text fields
// meant for typing stay selectable; and a real drag over the places and a
// marquee over the image list leave nothing highlighted.
import assert from "node:assert/strict";
import { mkdir, readdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { startAppUnderWindowManager, waitForMainPage } from "./lib/harness.mjs";
import { ffmpeg } from "./lib/fixtures.mjs";
import { imagePageTools } from "./lib/image-tools-page.mjs";
import { waitFor } from "./lib/processes.mjs";
import { realPointerTools } from "./lib/real-pointer.mjs";

const USER_SELECT = `return args[0].map((selector) => {
  const element = document.querySelector(selector);
  return [selector, element ? getComputedStyle(element).getPropertyValue('-webkit-user-select') : 'missing'];
});`;

test("the buttons of the toolbar's edit mode, the places and the image list select no text; the text fields do", async () => {
  let folder;
  const app = await startAppUnderWindowManager({
    screen: { width: 1366, height: 768 },
    prepare: async (profile) => {
      folder = path.join(profile.root, "pictures");
      await mkdir(folder);
      for (const [index, colour] of ["red", "green", "blue", "yellow", "purple"].entries()) {
        ffmpeg("-f", "lavfi", "-i", `color=c=${colour}:s=320x240`, "-frames:v", "1", path.join(folder, `picture-${index + 1}.png`));
      }
    },
    ready: waitForMainPage,
  });
  try {
    const { page, openImage, press } = imagePageTools(() => app);
    const { windowAtRest, drag } = realPointerTools(() => app, page);
    const selectedText = () => page("return window.getSelection().toString();");
    // Clears the selection and counts the page's pointer releases from now.
    const clearSelection = () => page(
      `window.getSelection().removeAllRanges();
       window.__e2eReleases = 0;
       if (!window.__e2eCountsReleases) addEventListener('pointerup', () => { window.__e2eReleases += 1; }, true);
       window.__e2eCountsReleases = true;
       return true;`);
    // The text selected once the page has had the drag's release.
    async function selectedAfterRelease() {
      await waitFor("the drag's release", () => page("return window.__e2eReleases === 1;"));
      return selectedText();
    }

    // A drag over the places column, from below the last place up to the
    // first, in the file browser.
    await waitFor("the places", () => page("return document.querySelectorAll('.file-browser-place').length >= 2;"));
    await clearSelection();
    const places = await page(
      `const places = [...document.querySelectorAll('.file-browser-place')].map((p) => p.getBoundingClientRect());
       const first = places[0], last = places.at(-1);
       return { from: { x: Math.round(last.left + 20), y: Math.round(last.bottom - 4) }, to: { x: Math.round(first.left + 30), y: Math.round(first.top + 4) } };`);
    drag(await windowAtRest(), places.from, places.to);
    const placesSelection = await selectedAfterRelease();

    await openImage(path.join(folder, "picture-1.png"));
    await waitFor("the image list", () => page("return document.querySelectorAll('.image-playlist-item').length === 5;"), 30_000);

    // A marquee over the image list, from the empty space below its last
    // picture up across all the names and thumbnails.
    await clearSelection();
    const list = await page(
      `const items = [...document.querySelectorAll('.image-playlist-item')].map((item) => item.getBoundingClientRect());
       const side = document.querySelector('#image-sidebar').getBoundingClientRect();
       const first = items[0], last = items.at(-1);
       return { from: { x: Math.round(last.left + 30), y: Math.round(Math.min(side.bottom - 4, last.bottom + 12)) }, to: { x: Math.round(first.left + 40), y: Math.round(first.top + 6) } };`);
    drag(await windowAtRest(), list.from, list.to);
    const listSelection = await selectedAfterRelease();
    assert.deepEqual({ placesSelection, listSelection }, { placesSelection: "", listSelection: "" });

    // The computed rule on each element, with the toolbar in its edit mode.
    await press("#toolbar-edit-button");
    await waitFor("the edit mode", () => page("return document.body.classList.contains('is-toolbar-editing');"));
    const unselectable = [
      "#toolbar-dock .icon-button", "#toolbar-pool-list .icon-button", ".file-browser-place", "#file-browser-places",
      ".image-playlist-item", ".image-playlist-name", ".image-playlist-thumb", "#image-view", ".image-crop-frame",
    ];
    const selectable = ["#fs-rename-input", "#text-stage-body", "#audio-memo-input"];
    const values = Object.fromEntries(await page(USER_SELECT, [[...unselectable, ...selectable]]));
    assert.deepEqual(values, Object.fromEntries([
      ...unselectable.map((selector) => [selector, "none"]),
      ...selectable.map((selector) => [selector, values[selector] === "none" ? "not none" : values[selector]]),
    ]));
  } finally {
    await app.stop();
  }
});

// A file dragged from the list onto a place, or onto the empty part of the
// places column, and a marquee swept from the list's empty space up over the
// toolbar leave no text selected anywhere in the page, in the list view and
// in an icon view. The presses are the real pointer's.
test("a drag of a file onto a place and a marquee leave no text selected", async () => {
  let desktop;
  let documents;
  const app = await startAppUnderWindowManager({
    screen: { width: 1366, height: 768 },
    prepare: async (profile) => {
      desktop = path.join(profile.env.HOME, "Desktop");
      documents = path.join(profile.env.HOME, "Documents");
      await mkdir(desktop, { recursive: true });
      await mkdir(documents, { recursive: true });
      for (const name of ["list-1.txt", "list-2.txt", "icons-1.txt", "icons-2.txt", "stays.txt"]) {
        await writeFile(path.join(desktop, name), `${name}\n`);
      }
      await writeFile(path.join(profile.env.XDG_CONFIG_HOME, "user-dirs.dirs"),
        'XDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_DOCUMENTS_DIR="$HOME/Documents"\n');
    },
    ready: waitForMainPage,
  });
  try {
    const { page } = imagePageTools(() => app);
    const { windowAtRest, drag } = realPointerTools(() => app, page);
    await page(`window.__e2eReleases = 0;
      addEventListener('pointerup', () => { window.__e2eReleases += 1; }, true);
      return true;`);
    const listed = (names) => page(
      `return document.querySelector('#file-browser-path').textContent === args[0]
         && JSON.stringify([...document.querySelectorAll('#file-browser-list .file-browser-name')].map((n) => n.textContent)) === JSON.stringify(args[1]);`,
      [desktop, names]);
    await waitFor("the places", () => page("return document.querySelector('.file-browser-place[data-place-id=documents]') !== null;"));
    await page("document.querySelector('.file-browser-place[data-place-id=desktop]').click(); return true;");
    let names = ["icons-1.txt", "icons-2.txt", "list-1.txt", "list-2.txt", "stays.txt"];
    await waitFor("the Desktop", () => listed(names));

    const centreOf = (expression) => page(
      `const box = (${expression}).getBoundingClientRect();
       return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };`);
    const entry = (name) => `[...document.querySelectorAll('#file-browser-list .file-browser-item')]
      .find((item) => item.querySelector('.file-browser-name').textContent === ${JSON.stringify(name)})`;
    const documentsPlace = "document.querySelector('.file-browser-place[data-place-id=documents]')";
    // Below the last place, inside the places column.
    const placesGap = () => page(
      `const column = document.querySelector('#file-browser-places').getBoundingClientRect();
       const last = [...document.querySelectorAll('.file-browser-place')].at(-1).getBoundingClientRect();
       return { x: Math.round(column.left + column.width / 2), y: Math.round(Math.min(column.bottom - 8, last.bottom + 40)) };`);
    // The list's empty space below its last entry, and the path line above.
    const listGap = () => page(
      `const list = document.querySelector('#file-browser-list').getBoundingClientRect();
       const last = [...document.querySelectorAll('#file-browser-list .file-browser-item')].at(-1).getBoundingClientRect();
       return { x: Math.round(list.left + Math.min(list.width / 2, last.right - list.left + 20)), y: Math.round(Math.min(list.bottom - 8, last.bottom + 30)) };`);
    const pathLine = () => centreOf("document.querySelector('#file-browser-path')");

    const outcomes = [];
    for (const mode of ["list", "large-icons"]) {
      await page("document.querySelector(args[0]).click(); return true;", [`#file-browser-view-${mode}`]);
      await waitFor(`the ${mode} view`, () => page("return document.querySelector('#file-browser-list').classList.contains(args[0]);", [`is-${mode}`]));
      const prefix = mode === "list" ? "list" : "icons";
      // [gesture, from, to, the entries listed afterwards]
      const rows = [
        [`${prefix}-1.txt onto Documents`, () => centreOf(entry(`${prefix}-1.txt`)), () => centreOf(documentsPlace),
          names.filter((name) => name !== `${prefix}-1.txt`)],
        [`${prefix}-2.txt onto the places' empty part`, () => centreOf(entry(`${prefix}-2.txt`)), placesGap, null],
        ["a marquee up over the path", listGap, pathLine, null],
      ];
      for (const [gesture, from, to, after] of rows) {
        await page("window.getSelection().removeAllRanges(); window.__e2eReleases = 0; return true;");
        drag(await windowAtRest(), await from(), await to());
        await waitFor(`the release of ${gesture}`, () => page("return window.__e2eReleases === 1;"));
        if (after) {
          names = after;
          await waitFor(`the list after ${gesture}`, () => listed(names));
        }
        await page("await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))); return true;");
        outcomes.push({ mode, gesture, selected: await page("return window.getSelection().toString();") });
      }
    }
    assert.deepEqual(outcomes, outcomes.map((outcome) => ({ ...outcome, selected: "" })));
    assert.deepEqual((await readdir(documents)).sort(), ["icons-1.txt", "list-1.txt"]);
  } finally {
    await app.stop();
  }
});
