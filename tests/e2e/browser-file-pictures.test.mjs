// Tiles drawn from their files (images the back end makes no thumbnails of,
// here SVG drawings) in a folder longer than many views: a tile keeps its
// file as its source only while it is in or near the list's view, gives it
// up far from it, and takes it again as it comes back. A thumbnail tile keeps
// its source wherever it is.
import assert from "node:assert/strict";
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, test } from "node:test";
import { startApp, waitForMainPage } from "./lib/harness.mjs";
import { ffmpeg } from "./lib/fixtures.mjs";
import { imagePageTools } from "./lib/image-tools-page.mjs";
import { waitFor } from "./lib/processes.mjs";

const DRAWINGS = 150;
const PHOTO = "0 photo.jpg";
const drawingName = (index) => `drawing ${String(index).padStart(3, "0")}.svg`;

let app;
let folder;
let page;

function drawing(index) {
  const hue = (index * 37) % 360;
  return `<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300"><rect width="400" height="300" fill="hsl(${hue},70%,50%)"/></svg>\n`;
}

before(async () => {
  app = await startApp({
    prepare: async (profile) => {
      const desktop = path.join(profile.env.HOME, "Desktop");
      folder = path.join(desktop, "drawings");
      await mkdir(folder, { recursive: true });
      for (let index = 0; index < DRAWINGS; index += 1) await writeFile(path.join(folder, drawingName(index)), drawing(index));
      ffmpeg("-f", "lavfi", "-i", "testsrc=size=640x480", "-frames:v", "1", path.join(folder, PHOTO));
      await writeFile(path.join(profile.env.XDG_CONFIG_HOME, "user-dirs.dirs"), 'XDG_DESKTOP_DIR="$HOME/Desktop"\n');
    },
  });
  await waitForMainPage(app);
  ({ page } = imagePageTools(() => app));
  await waitFor("the Desktop listed", () =>
    page("return document.querySelector('#file-browser-list .file-browser-item') !== null;"), 30_000);
  await page("document.querySelector('#file-browser-view-tiles').click(); return true;");
  await page(`[...document.querySelectorAll('#file-browser-list .file-browser-item')].find((item) => item.dataset.path === args[0]).click();
    return true;`, [folder]);
  await waitFor("the drawings listed", () =>
    page("return document.querySelectorAll('#file-browser-list .file-browser-item').length === args[0];", [DRAWINGS + 1]), 30_000);
});

after(async () => {
  await app?.stop();
});

// Each tile's name, whether its picture has a source, and whether it lies
// in the list's view, top to bottom.
const tiles = () => page(`const list = document.querySelector('#file-browser-list');
  const view = list.getBoundingClientRect();
  return [...list.querySelectorAll('.file-browser-item')].map((item) => {
    const picture = item.querySelector('img.file-browser-thumb');
    const box = item.getBoundingClientRect();
    return {
      name: item.querySelector('.file-browser-name').textContent,
      source: picture?.getAttribute('src') ?? null,
      loaded: !!picture && picture.complete && picture.naturalWidth > 0,
      inView: box.bottom > view.top && box.top < view.bottom,
    };
  });`);

// Scrolls the list to `where` ("top" or "bottom") and waits until every tile
// in view shows its loaded picture, each drawing's drawn from its own file.
async function scrollAndSettle(where) {
  await page("const list = document.querySelector('#file-browser-list'); list.scrollTop = args[0] === 'top' ? 0 : list.scrollHeight; return true;", [where]);
  let shown;
  const drawnFromItsFile = (tile) => tile.name === PHOTO || decodeURIComponent(tile.source).includes(tile.name);
  // Until the list hears of its scroll, the rows now in view may not be
  // displayed yet: an empty view is not a settled one.
  await waitFor(`the tiles in view at the ${where}`, async () => {
    shown = await tiles();
    const inView = shown.filter((tile) => tile.inView);
    return inView.length > 0 && inView.every((tile) => tile.loaded && drawnFromItsFile(tile));
  }, 30_000);
  return shown;
}

test("a tile drawn from its file gives its source up far from the view and takes it again as it comes back; a thumbnail tile keeps its own", async () => {
  const atTop = await scrollAndSettle("top");
  assert.ok(atTop.filter((tile) => tile.inView).length >= 3, "several tiles in view");
  const photoSource = atTop.find((tile) => tile.name === PHOTO).source;
  assert.ok(photoSource && !decodeURIComponent(photoSource).includes(PHOTO), "the photo shows its thumbnail");

  await scrollAndSettle("bottom");
  // The page hears of the tiles that left the view's band at its next frames.
  let atBottom;
  await waitFor("the tiles far above the view without a source", async () => {
    atBottom = await tiles();
    return atBottom.slice(1, 11).every((tile) => tile.source === null);
  }, 30_000);
  assert.equal(atBottom.find((tile) => tile.name === PHOTO).source, photoSource, "the thumbnail tile keeps its source");
  assert.ok(atBottom.at(-1).inView && atBottom.at(-1).loaded, "the last drawing is shown");
  const withSource = atBottom.filter((tile) => tile.source !== null && tile.name !== PHOTO).length;
  assert.ok(withSource < DRAWINGS / 2, `only the drawings near the view keep a source (${withSource} of ${DRAWINGS})`);

  const again = await scrollAndSettle("top");
  assert.ok(again.slice(1, 4).every((tile) => tile.inView && tile.loaded), "the first drawings are shown again");
});

test("tiles that a filter keystroke draws again are still watched: they take their sources back near the view and give them up far from it", async () => {
  await scrollAndSettle("bottom");
  await waitFor("the tiles far above the view without a source", async () =>
    (await tiles()).slice(1, 11).every((tile) => tile.source === null), 30_000);
  const type = (text) => page(`const field = document.querySelector('#file-browser-search');
    field.value = args[0]; field.dispatchEvent(new Event('input')); return true;`, [text]);
  // The photo is filtered out; the drawings' tiles are drawn again as they
  // were, the first one without its source.
  const firstPicture = `[...document.querySelectorAll('#file-browser-list .file-browser-item')]
    .find((item) => item.dataset.path.endsWith('/${drawingName(0)}')).querySelector('img.file-browser-thumb')`;
  assert.equal(await page(`return ${firstPicture}.getAttribute('src');`), null);
  await page(`window.__firstDrawing = ${firstPicture}; return true;`);
  await type("drawing");
  await waitFor("every drawing's tile drawn again", async () => (await tiles()).length === DRAWINGS, 30_000);
  assert.equal(await page(`return ${firstPicture} === window.__firstDrawing;`), true, "the first drawing's picture is the one drawn before");

  const atTop = await scrollAndSettle("top");
  assert.ok(atTop.slice(0, 3).every((tile) => tile.inView && tile.loaded), "the first drawings are shown again");
  await scrollAndSettle("bottom");
  await waitFor("the tiles far above the view without a source again", async () =>
    (await tiles()).slice(0, 10).every((tile) => tile.source === null), 30_000);
  await type("");
});
