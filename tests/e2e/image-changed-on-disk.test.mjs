// A picture whose file changes while the page runs: saved over itself by the
// image tools, or replaced by another program. The stage and the image list
// show the new pixels, with no reload of the page, while an unchanged file
// keeps its address and its thumbnail answer.
import assert from "node:assert/strict";
import { statSync } from "node:fs";
import { mkdir, mkdtemp, rename, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { startApp } from "./lib/harness.mjs";
import { ffmpeg } from "./lib/fixtures.mjs";
import { imagePageTools } from "./lib/image-tools-page.mjs";
import { waitFor } from "./lib/processes.mjs";

let folder;
let album;
let app;

const photo = () => path.join(album, "holiday.jpg");
const other = () => path.join(album, "other.jpg");
const drawing = () => path.join(album, "drawing.svg");

const svg = (width, height) =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}"><rect width="${width}" height="${height}" fill="teal"/></svg>`;

// Writes a new file beside `file` and renames it over, as an editor does.
async function replaceFile(file, write) {
  const fresh = path.join(folder, `fresh${path.extname(file)}`);
  await write(fresh);
  await rename(fresh, file);
}

before(async () => {
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-changed-"));
  album = path.join(folder, "album");
  await mkdir(album);
  ffmpeg("-f", "lavfi", "-i", "testsrc=size=1200x800", "-frames:v", "1", photo());
  ffmpeg("-f", "lavfi", "-i", "color=c=orange:s=640x480", "-frames:v", "1", other());
  await writeFile(drawing(), svg(40, 30));
  app = await startApp();
  // Every thumbnail the page asks the back end for, by path.
  await page(`window.__thumbnailCalls = [];
    const send = window.fetch.bind(window);
    window.fetch = (url, init = {}) => {
      if (String(url) === 'ipc://localhost/get_image_thumbnail') window.__thumbnailCalls.push(JSON.parse(init.body).path);
      return send(url, init);
    };
    window.__notReloaded = true;
    return true;`);
});

after(async () => {
  await app?.stop();
  if (folder) await rm(folder, { recursive: true, force: true });
});

const { page, openImage, press, saveAs, waitForDialog, answerDialog, waitForFile, pictureSize } = imagePageTools(() => app);

// The list item of a file, as a page expression.
const listItem = (file) =>
  `[...document.querySelectorAll('#image-playlist-list .image-playlist-item')].find((e) => e.dataset.path === ${JSON.stringify(file)})`;

// The stage's picture and the list's picture of `file`, once both have
// loaded: their natural sizes and addresses.
async function shownPictures(file) {
  let shown = null;
  await waitFor(`${path.basename(file)} drawn in the stage and the list`, async () => {
    shown = await page(
      `const stage = document.querySelector('#image-view');
       const thumb = ${listItem(file)}?.querySelector('img.image-playlist-thumb');
       if (document.querySelector('#filename').textContent !== args[0] || !stage.complete || !stage.naturalWidth) return null;
       if (!thumb?.getAttribute('src') || !thumb.complete || !thumb.naturalWidth) return null;
       return { stage: [stage.naturalWidth, stage.naturalHeight], list: [thumb.naturalWidth, thumb.naturalHeight],
                stageSrc: stage.src, listSrc: thumb.src };`,
      [path.basename(file)]);
    return shown !== null;
  }, 30_000);
  return shown;
}

// A picture's width over its height. An SVG's natural size in the web view
// is the size it is laid out at, so only its aspect tells its file.
const aspect = ([width, height]) => (width / height).toFixed(2);

const thumbnailCalls = (file) => page("return window.__thumbnailCalls.filter((called) => called === args[0]).length;", [file]);

test("a photo rotated and saved over itself shows its new pixels in the stage and in the list", async () => {
  await openImage(photo());
  const before = await shownPictures(photo());
  assert.deepEqual({ stage: before.stage, list: aspect(before.list) }, { stage: [1200, 800], list: "1.50" });
  // The items drawn before the save, told apart from those drawn after it.
  await page("document.querySelectorAll('#image-playlist-list .image-playlist-item').forEach((e) => { e.__beforeSave = true; }); return true;");

  await press("#image-rotate-button");
  await waitFor("the rotate overlay", () => page("return !document.querySelector('#image-rotate-overlay').hidden;"));
  await page("document.querySelector('#image-rotate-right').click(); return true;");
  const written = statSync(photo()).mtimeMs;
  await press("#image-rotate-save");
  await saveAs(photo());
  await waitForDialog("the overwrite question", (d) => d.message !== null);
  await answerDialog(true);
  await waitForFile(photo(), written);
  assert.deepEqual(pictureSize(photo()), [800, 1200]);

  // The save lists the folder anew and opens the saved file.
  await waitFor("the list drawn after the save", () => page(`const item = ${listItem(photo())}; return !!item && !item.__beforeSave;`), 30_000);
  const after = await shownPictures(photo());
  assert.deepEqual({ stage: after.stage, list: aspect(after.list) }, { stage: [800, 1200], list: "0.67" });
  await app.screenshot("image-saved-over-itself");
  assert.equal(await page("return window.__notReloaded === true;"), true, "the page was reloaded");
});

test("a file another program replaced shows its new pixels when opened again; an unchanged one keeps its address and thumbnail", async () => {
  await openImage(other());
  const otherBefore = await shownPictures(other());
  await openImage(drawing());
  assert.equal(aspect((await shownPictures(drawing())).stage), "1.33");
  await openImage(photo());
  await shownPictures(photo());
  const otherCalls = await thumbnailCalls(other());

  await replaceFile(photo(), async (fresh) => ffmpeg("-f", "lavfi", "-i", "testsrc=size=600x300", "-frames:v", "1", fresh));
  await replaceFile(drawing(), (fresh) => writeFile(fresh, svg(30, 40)));
  const rows = [
    [photo(), { stage: "2.00", list: "2.00" }],
    [drawing(), { stage: "0.75", list: "0.75" }],
  ];
  for (const [file, expected] of rows) {
    await openImage(other());
    await openImage(file);
    const { stage, list } = await shownPictures(file);
    assert.deepEqual({ stage: aspect(stage), list: aspect(list) }, expected, path.basename(file));
  }

  await openImage(other());
  const otherAfter = await shownPictures(other());
  assert.deepEqual({ stage: otherAfter.stageSrc, list: otherAfter.listSrc }, { stage: otherBefore.stageSrc, list: otherBefore.listSrc });
  assert.equal(await thumbnailCalls(other()), otherCalls, "the unchanged photo's thumbnail was asked for again");
  assert.equal(await page("return window.__notReloaded === true;"), true, "the page was reloaded");
});
