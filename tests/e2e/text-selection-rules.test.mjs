// Rules against text selection, in the form this WebKitGTK reads
// (-webkit-user-select): the toolbar's buttons in the edit mode, the places
// column and the image view's list select no text, while the text fields
// meant for typing stay selectable; and a real drag over the places and a
// marquee over the image list leave nothing highlighted.
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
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
