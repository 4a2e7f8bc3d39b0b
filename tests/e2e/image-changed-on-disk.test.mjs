// A picture whose file changes while the page runs: saved over itself by the
// image tools, or replaced by another program. The stage, the image list and
// the file browser's tiles show the new pixels, and the browser's tiles and
// list rows the new pixel and byte sizes, after Back and once the folder is
// listed again, with no reload of the page, while an unchanged file keeps its
// address, its thumbnail answer and its size. Back while a save still writes
// keeps the file list shown, and a file the page wrote while the list was
// hidden is listed once the list shows again; the image list of a saved
// picture's folder lists it too when the saved picture did not open, and
// shows the new picture of one saved over itself while the file browser
// lists another folder.
import assert from "node:assert/strict";
import { existsSync, statSync } from "node:fs";
import { mkdir, mkdtemp, readFile, rename, rm, utimes, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { formatBytes } from "../../web/src/main/browser/format.js";
import { startApp } from "./lib/harness.mjs";
import { ffmpeg } from "./lib/fixtures.mjs";
import { imagePageTools } from "./lib/image-tools-page.mjs";
import { waitFor } from "./lib/processes.mjs";

let folder;
let album;
let desktop;
let app;

const photo = () => path.join(album, "holiday.jpg");
const other = () => path.join(album, "other.jpg");
const drawing = () => path.join(album, "drawing.svg");
const landscape = () => path.join(album, "landscape.jpg");
// A folder on the Desktop, where the file browser starts.
const shelf = () => path.join(desktop, "shelf");
const third = () => path.join(shelf(), "third.jpg");
const still = () => path.join(shelf(), "still.jpg");
const sketch = () => path.join(shelf(), "sketch.svg");
const held = () => path.join(shelf(), "held.jpg");
const lesson = () => path.join(shelf(), "lesson.mp3");
const notes = () => path.join(shelf(), "notes.txt");
const swappedPhoto = () => path.join(shelf(), "swapped.jpg");
const swappedDrawing = () => path.join(shelf(), "swapped.svg");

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
  ffmpeg("-f", "lavfi", "-i", "testsrc=size=600x400", "-frames:v", "1", landscape());
  app = await startApp({
    prepare: async (profile) => {
      desktop = path.join(profile.env.HOME, "Desktop");
      await mkdir(shelf(), { recursive: true });
      // Coarsely encoded, so that the page's save of it has another byte size.
      ffmpeg("-f", "lavfi", "-i", "testsrc=size=1200x800", "-frames:v", "1", "-q:v", "31", third());
      ffmpeg("-f", "lavfi", "-i", "testsrc=size=1200x800", "-frames:v", "1", "-q:v", "31", held());
      ffmpeg("-f", "lavfi", "-i", "color=c=orange:s=640x480", "-frames:v", "1", still());
      await writeFile(sketch(), svg(40, 30));
      ffmpeg("-f", "lavfi", "-i", "sine=frequency=500", "-t", "2", "-c:a", "libmp3lame", lesson());
      await writeFile(notes(), "shelf notes\n");
      ffmpeg("-f", "lavfi", "-i", "testsrc=size=1200x800", "-frames:v", "1", swappedPhoto());
      await writeFile(swappedDrawing(), svg(300, 100));
      await writeFile(path.join(profile.env.XDG_CONFIG_HOME, "user-dirs.dirs"), 'XDG_DESKTOP_DIR="$HOME/Desktop"\n');
    },
  });
  // Every command the page sends, with the path it names (null for raw bytes).
  await page(`window.__pageCalls = [];
    const send = window.fetch.bind(window);
    window.fetch = (url, init = {}) => {
      const text = String(url);
      if (text.startsWith('ipc://localhost/')) {
        let named = null;
        try { named = JSON.parse(init.body).path ?? null; } catch {}
        window.__pageCalls.push([decodeURIComponent(text.slice(16)), named]);
      }
      return send(url, init);
    };
    window.__notReloaded = true;
    return true;`);
});

after(async () => {
  await app?.stop();
  if (folder) await rm(folder, { recursive: true, force: true });
});

const { page, command, open, openImage, imageDrawn, press, saveAs, rotateAndHoldSave, waitForDialog, answerDialog, waitForFile, pictureSize } =
  imagePageTools(() => app);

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

// How many times the page sent `command` naming `file` (any file when null).
const callCount = (command, file = null) =>
  page("return window.__pageCalls.filter(([name, named]) => name === args[0] && (args[1] === null || named === args[1])).length;",
    [command, file]);
const thumbnailCalls = (file) => callCount("get_image_thumbnail", file);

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

test("a picture saved under a new name while another image of its folder was opened is added to the image list", async () => {
  const saved = path.join(album, "other turned.jpg");
  await openImage(other());
  await rotateAndHoldSave(saved);
  await openImage(drawing());
  await waitFor("the image list of the album", () => page(`return !!${listItem(photo())};`));

  await letTheWriteGo();
  await waitForFile(saved);
  await waitFor("the saved picture in the image list", () => page(`return !!${listItem(saved)};`), 15_000);
  assert.equal(await page("return document.querySelector('#filename').textContent;"), "drawing.svg", "the saved picture was opened");
});

test("a photo of the image list saved over itself while another image of its folder was opened shows its new picture in the list", async () => {
  await openImage(landscape());
  assert.equal(aspect((await shownPictures(landscape())).list), "1.50");
  assert.notEqual(await browserPath(), album, "the file browser lists the album");
  const written = statSync(landscape()).mtimeMs;
  await rotateAndHoldSave(landscape(), { overwrite: true });
  await openImage(drawing());

  await letTheWriteGo();
  await waitForFile(landscape(), written);
  assert.deepEqual(pictureSize(landscape()), [400, 600]);
  let shown = null;
  try {
    await waitFor("the saved photo's new picture in the image list", async () => {
      shown = await page(`const thumb = ${listItem(landscape())}?.querySelector('img.image-playlist-thumb');
        return thumb?.complete && thumb.naturalWidth ? (thumb.naturalWidth / thumb.naturalHeight).toFixed(2) : null;`);
      return shown === "0.67";
    }, 15_000);
  } catch (error) {
    assert.equal(shown, "0.67", "the aspect of the saved photo's picture in the image list");
    throw error;
  }
  assert.equal(await page("return document.querySelector('#filename').textContent;"), "drawing.svg", "the saved photo was opened");
});

// The file browser's item of `file`, as a page expression.
const browserItem = (file) =>
  `[...document.querySelectorAll('#file-browser-list .file-browser-item')].find((e) => e.dataset.path === ${JSON.stringify(file)})`;

// What the browser's item of `file` shows once its kind cell has its
// details: the cell's pixel size and byte size (the tiles and list views
// show "1200×800px · 1.2MB"), and in the tiles view, once its picture has
// loaded, the picture's aspect.
async function tileOf(file) {
  const shown = await page(
    `const item = ${browserItem(file)};
     const picture = item?.querySelector('img.file-browser-thumb');
     const kind = item?.querySelector('.file-browser-kind')?.textContent ?? '';
     const tiles = document.querySelector('#file-browser-list').classList.contains('is-tiles');
     if ((tiles && (!picture?.complete || !picture.naturalWidth)) || !/^\\d+×\\d+px · /.test(kind)) return null;
     return { picture: tiles ? [picture.naturalWidth, picture.naturalHeight] : null, kind: kind.split(' · ') };`);
  return shown && { picture: shown.picture && aspect(shown.picture), size: shown.kind[0], bytes: shown.kind[1] };
}

// The tile's fields that `expected` names.
const someOf = (shown, expected) => shown && Object.fromEntries(Object.keys(expected).map((key) => [key, shown[key]]));

// Waits for the tile of `file` to show `expected` (the fields it names); on
// a timeout, fails with what it shows.
async function expectTile(file, expected, when) {
  let last = null;
  try {
    await waitFor(`${path.basename(file)}'s tile ${when}`, async () => {
      last = someOf(await tileOf(file), expected);
      return last !== null && Object.keys(expected).every((key) => last[key] === expected[key]);
    }, 15_000);
  } catch (error) {
    await app.screenshot(`browser-tile-${path.basename(file)}`);
    assert.deepEqual(last, expected, `${path.basename(file)}'s tile ${when}`);
    throw error;
  }
}

const browserPath = () => page("return document.querySelector('#file-browser-path').textContent;");
const listingDone = () => page("return !/Loading|読み込み中/.test(document.querySelector('#file-browser-status').textContent);");

async function enterShelf() {
  await page(`${browserItem(shelf())}.click(); return true;`);
  await waitFor("the shelf's listing", async () => (await browserPath()) === shelf() && (await listingDone()));
}

async function backToTheList() {
  await page("document.querySelector('#media-back').click(); return true;");
  await waitFor("the file list", () => page("return !document.querySelector('#empty').hidden;"));
}

// Opens `file` from its tile and waits for the stage to show its picture.
async function openFromTile(file) {
  await page(`${browserItem(file)}.click(); return true;`);
  await imageDrawn(path.basename(file));
}

const stageAspect = () => page("const stage = document.querySelector('#image-view'); return (stage.naturalWidth / stage.naturalHeight).toFixed(2);");

test("in the browser's tiles view, a photo saved over itself and an SVG replaced by another program show their new pictures and sizes after Back and in a new listing", async () => {
  if (!(await page("return document.querySelector('#image-stage').hidden;"))) await backToTheList();
  await waitFor("the Desktop's listing", async () => (await browserPath()) === desktop && (await listingDone()), 30_000);
  await page("document.querySelector('#file-browser-view-tiles').click(); return true;");
  await enterShelf();
  await expectTile(third(), { picture: "1.50", size: "1200×800px" }, "at first");
  await expectTile(sketch(), { picture: "1.33", size: "40×30px" }, "at first");
  await expectTile(still(), { picture: "1.33", size: "640×480px" }, "at first");
  const stillAsked = { thumbnails: await thumbnailCalls(still()), probes: await callCount("allow_video", still()) };

  // The photo: rotated a quarter turn and saved over itself, then Back,
  // which shows the list as it was drawn, without listing the folder again.
  await openFromTile(third());
  await press("#image-rotate-button");
  await waitFor("the rotate overlay", () => page("return !document.querySelector('#image-rotate-overlay').hidden;"));
  await page("document.querySelector('#image-rotate-right').click(); return true;");
  const { mtimeMs: written, size: sizeBefore } = statSync(third());
  await press("#image-rotate-save");
  await saveAs(third());
  await waitForDialog("the overwrite question", (d) => d.message !== null);
  await answerDialog(true);
  await waitForFile(third(), written);
  assert.deepEqual(pictureSize(third()), [800, 1200]);
  await waitFor("the saved photo in the stage", async () => (await stageAspect()) === "0.67", 30_000);
  const listings = await callCount("list_browser_dir");
  await backToTheList();
  const savedBytes = formatBytes(statSync(third()).size);
  assert.notEqual(savedBytes, formatBytes(sizeBefore), "the save kept the byte size shown");
  await expectTile(third(), { picture: "0.67", size: "800×1200px", bytes: savedBytes }, "after Back");
  assert.equal(await callCount("list_browser_dir"), listings, "Back listed the folder again");

  // The SVG: another program writes a new one over it; opening it lets the
  // page read its new version.
  await replaceFile(sketch(), (fresh) => writeFile(fresh, svg(30, 40)));
  await openFromTile(sketch());
  await waitFor("the new SVG in the stage", async () => (await stageAspect()) === "0.75", 30_000);
  await backToTheList();
  await expectTile(sketch(), { picture: "0.75", size: "30×40px" }, "after Back");
  await app.screenshot("browser-tiles-changed-files");

  // Up to the Desktop and into the folder again: a new drawing of its tiles.
  await page("document.querySelector('#file-browser-up').click(); return true;");
  await waitFor("the Desktop's listing", async () => (await browserPath()) === desktop && (await listingDone()));
  await enterShelf();
  await expectTile(third(), { picture: "0.67", size: "800×1200px" }, "in a new listing");
  await expectTile(sketch(), { picture: "0.75", size: "30×40px" }, "in a new listing");
  await expectTile(still(), { picture: "1.33", size: "640×480px" }, "in a new listing");
  assert.deepEqual({ thumbnails: await thumbnailCalls(still()), probes: await callCount("allow_video", still()) }, stillAsked,
    "the unchanged photo's thumbnail or size was asked for again");
  assert.equal(await page("return window.__notReloaded === true;"), true, "the page was reloaded");
});

// What the page shows: the file list or the image stage.
const shownView = () => page(`const list = !document.querySelector('#empty').hidden;
  const stage = !document.querySelector('#image-stage').hidden;
  return list && !stage ? 'the file list' : stage && !list ? 'the image stage' : 'both or neither';`);

// The byte size the browser's item of `file` shows, the last part of its kind cell.
const shownBytes = (file) => page(`return ${browserItem(file)}?.querySelector('.file-browser-kind')?.textContent.split(' · ').pop() ?? null;`);

test("Back while a photo's save over itself is still writing keeps the file list shown, with the photo's new picture and sizes once the write ends", async () => {
  await expectTile(held(), { picture: "1.50", size: "1200×800px" }, "at first");
  await openFromTile(held());
  await press("#image-rotate-button");
  await waitFor("the rotate overlay", () => page("return !document.querySelector('#image-rotate-overlay').hidden;"));
  await page("document.querySelector('#image-rotate-right').click(); return true;");
  const { mtimeMs: written, size: sizeBefore } = statSync(held());
  await command("e2e_hold_image_saves", { hold: true });
  await press("#image-rotate-save");
  await saveAs(held());
  await waitForDialog("the overwrite question", (d) => d.message !== null);
  await answerDialog(true);
  await waitFor("the write waiting at the hold", async () => (await command("e2e_hold_image_saves", { hold: true })).waiting === 1, 30_000);
  assert.equal(await shownView(), "the image stage");

  const listings = await callCount("list_browser_dir");
  await backToTheList();
  assert.equal(statSync(held()).mtimeMs, written, "the write went ahead before Back");
  assert.deepEqual(await command("e2e_hold_image_saves", { hold: false }), { waiting: 1 });
  await waitForFile(held(), written);
  assert.deepEqual(pictureSize(held()), [800, 1200]);
  const savedBytes = formatBytes(statSync(held()).size);
  assert.notEqual(savedBytes, formatBytes(sizeBefore), "the save kept the byte size shown");
  // The page has taken the saved file's version once its byte size shows;
  // an open of the saved photo would have shown it by then.
  await waitFor("the saved byte size in the list", async () => (await shownBytes(held())) === savedBytes, 30_000);
  assert.equal(await shownView(), "the file list", "the saved photo was opened after Back");
  await expectTile(held(), { picture: "0.67", size: "800×1200px", bytes: savedBytes }, "after the write");
  assert.equal(await shownView(), "the file list", "the saved photo was opened after Back");
  assert.equal(await callCount("list_browser_dir"), listings, "the folder was listed again");
  await app.screenshot("browser-back-during-save");
});

async function letTheWriteGo() {
  assert.deepEqual(await command("e2e_hold_image_saves", { hold: false }), { waiting: 1 });
}

const listed = (file) => page(`return !!${browserItem(file)};`);

test("a picture saved under a new name during Back, and a memo's new X.txt, are listed once the list shows again", async () => {
  const rows = [
    {
      what: "a rotated photo saved as a new file, its write let go after Back",
      file: path.join(shelf(), "rotated.jpg"),
      async before() {
        await openFromTile(held());
        await rotateAndHoldSave(this.file);
      },
      async after() {
        assert.equal(existsSync(this.file), false, "the write went ahead before Back");
        await letTheWriteGo();
        await waitForFile(this.file);
      },
    },
    {
      what: "a memo written into a new X.txt before Back",
      file: path.join(shelf(), "lesson.txt"),
      async before() {
        await page(`${browserItem(lesson())}.click(); return true;`);
        await waitFor("the memo field", () => page(
          "return document.querySelector('#filename').textContent === 'lesson.mp3' && !document.querySelector('#audio-memo-input').disabled;"), 30_000);
        await page(`const field = document.querySelector('#audio-memo-input');
          field.value = 'a note on the lesson'; field.dispatchEvent(new Event('input'));
          field.dispatchEvent(new Event('blur')); return true;`);
        await waitFor("lesson.txt written", async () => existsSync(this.file) && (await readFile(this.file, "utf8")) === "a note on the lesson");
      },
      async after() {},
    },
  ];
  for (const row of rows) {
    assert.equal(await listed(row.file), false, `${row.what}: listed before it was written`);
    await row.before();
    await backToTheList();
    await row.after();
    await waitFor(`${row.what}: its item in the list`, () => listed(row.file), 15_000);
    assert.equal(await shownView(), "the file list", `${row.what}: the list gave way`);
  }
  await app.screenshot("browser-listed-after-write");
});

test("a text file opened while a saved picture is written stays shown, and the picture is listed on the way back", async () => {
  const saved = path.join(shelf(), "turned.jpg");
  await page(`window.__statusSeen = [];
    new MutationObserver(() => window.__statusSeen.push(document.querySelector('#status').textContent))
      .observe(document.querySelector('#status'), { childList: true, characterData: true, subtree: true });
    return true;`);
  await openFromTile(held());
  await rotateAndHoldSave(saved);
  // A text file handed over as a second start would.
  await open(notes());
  const textShown = () => page("return !document.querySelector('#text-stage').hidden && document.querySelector('#text-stage-name').textContent === 'notes.txt';");
  await waitFor("the text stage", textShown, 30_000);
  await letTheWriteGo();
  await waitForFile(saved);
  // The save reports, then opens the picture or leaves it, at once.
  await waitFor("the save's report", () => page("return window.__statusSeen.some((text) => text.includes('turned.jpg'));"), 30_000);
  assert.equal(await callCount("allow_video", saved), 0, "the saved picture was opened over the text");
  assert.equal(await textShown(), true, "the text stage gave way");

  await page(`document.querySelector('#text-stage-body').dispatchEvent(
    new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true })); return true;`);
  await waitFor("turned.jpg in the list", () => listed(saved), 15_000);
  assert.equal(await shownView(), "the file list");
});

test("in the browser's tiles and list views, files another program replaced show their new pictures, sizes and byte sizes once the folder is listed again", async () => {
  // Each row replaces the photo and the drawing in one view, then lists the
  // folder again. The drawings keep their byte size, and every replacement
  // gets a file time of its own, so that only the file's version tells it.
  const rows = [
    { view: "tiles", photo: [800, 1200], drawing: [100, 300], time: 1_000_000_000 },
    { view: "list", photo: [1000, 500], drawing: [300, 100], time: 1_100_000_000 },
  ];
  const stillAsked = { thumbnails: await thumbnailCalls(still()), probes: await callCount("allow_video", still()) };
  let shown = { photo: [1200, 800], drawing: [300, 100] };
  for (const row of rows) {
    await page(`document.querySelector('#file-browser-view-${row.view}').click(); return true;`);
    const expected = (file, [width, height]) => ({
      ...(row.view === "tiles" ? { picture: aspect([width, height]) } : {}),
      size: `${width}×${height}px`,
      bytes: formatBytes(statSync(file).size),
    });
    await expectTile(swappedPhoto(), expected(swappedPhoto(), shown.photo), `in the ${row.view} view at first`);
    await expectTile(swappedDrawing(), expected(swappedDrawing(), shown.drawing), `in the ${row.view} view at first`);

    await replaceFile(swappedPhoto(), async (fresh) => {
      ffmpeg("-f", "lavfi", "-i", `testsrc=size=${row.photo.join("x")}`, "-frames:v", "1", fresh);
      await utimes(fresh, row.time, row.time);
    });
    await replaceFile(swappedDrawing(), async (fresh) => {
      await writeFile(fresh, svg(...row.drawing));
      await utimes(fresh, row.time, row.time);
    });
    shown = { photo: row.photo, drawing: row.drawing };
    await page("document.querySelector('#file-browser-up').click(); return true;");
    await waitFor("the Desktop's listing", async () => (await browserPath()) === desktop && (await listingDone()));
    await enterShelf();
    await expectTile(swappedPhoto(), expected(swappedPhoto(), row.photo), `in the ${row.view} view listed again`);
    await expectTile(swappedDrawing(), expected(swappedDrawing(), row.drawing), `in the ${row.view} view listed again`);
    await app.screenshot(`browser-${row.view}-replaced-files`);
  }
  assert.deepEqual({ thumbnails: await thumbnailCalls(still()), probes: await callCount("allow_video", still()) }, stillAsked,
    "the unchanged photo's thumbnail or size was asked for again");
  assert.equal(await page("return window.__notReloaded === true;"), true, "the page was reloaded");
});
