// The image view's list in the desktop shell scrolls under the window
// buttons: its top strip shows the items there. A picture drawn from its
// file (an SVG here, of which the back end makes no thumbnail) takes its
// source while any part of it is in sight, the top strip included.
import assert from "node:assert/strict";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { startApp } from "./lib/harness.mjs";
import { imagePageTools } from "./lib/image-tools-page.mjs";
import { waitFor } from "./lib/processes.mjs";

// Enough items that the one scrolled to was never near the view before.
const COUNT = 60;
const TARGET = 40;
// How far below the sidebar's top the bottom edge of the target's picture is
// scrolled to: within the strip under the window buttons.
const TARGET_BOTTOM = 24;
const photoName = (index) => `p${String(index).padStart(2, "0")}.svg`;

let folder;
let app;
const { page, openImage } = imagePageTools(() => app);

before(async () => {
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-list-strip-"));
  for (let index = 0; index < COUNT; index += 1) {
    const hue = (index * 37) % 360;
    await writeFile(path.join(folder, photoName(index)),
      `<svg xmlns="http://www.w3.org/2000/svg" width="300" height="200"><rect width="300" height="200" fill="hsl(${hue},70%,50%)"/></svg>\n`);
  }
  app = await startApp();
});

after(async () => {
  await app?.stop();
  if (folder) await rm(folder, { recursive: true, force: true });
});

const targetItem = `[...document.querySelectorAll('#image-playlist-list .image-playlist-item')][${TARGET}]`;

test("a list picture seen only in the top strip under the window buttons gets its source", async () => {
  await openImage(path.join(folder, photoName(0)));
  await waitFor("the image list", () => page(
    "return document.querySelectorAll('#image-playlist-list .image-playlist-item').length === args[0];", [COUNT]));
  const placed = await page(
    `const sidebar = document.querySelector('#image-sidebar');
     const slot = ${targetItem}.querySelector('.image-playlist-thumb');
     sidebar.scrollTop += slot.getBoundingClientRect().bottom - sidebar.getBoundingClientRect().top - args[0];
     const box = sidebar.getBoundingClientRect();
     const slotBox = slot.getBoundingClientRect();
     return { top: slotBox.top - box.top, bottom: slotBox.bottom - box.top, strip: parseFloat(getComputedStyle(sidebar).paddingTop),
              source: slot.getAttribute('src') };`,
    [TARGET_BOTTOM]);
  // Only the picture's lower part shows, and all of it within the strip.
  assert.ok(placed.top < 0 && placed.bottom > 0 && placed.bottom < placed.strip, JSON.stringify(placed));
  assert.equal(placed.source, null, "the item had no source before it came into sight");
  await waitFor(`${photoName(TARGET)}'s picture given its source`, () => page(
    `const thumb = ${targetItem}.querySelector('img.image-playlist-thumb');
     return !!thumb?.getAttribute('src') && decodeURIComponent(thumb.src).includes(args[0]);`,
    [photoName(TARGET)]));
});
