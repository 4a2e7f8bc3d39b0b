// A picture too large to decode in a folder shown as icons: the back end
// refuses its thumbnail, and the page keeps the item's icon instead of
// loading the whole file; a picture the back end cannot read for another
// reason is still shown as the file itself. The image view's list keeps the
// icon for such a picture too and shows every other image by its thumbnail,
// also while stepping through hundreds of photos, whose pictures far from
// the view give their source up; each path's answer is asked for once,
// whatever is redrawn. The web process's growth is reported, and bounded
// for the image list.
import assert from "node:assert/strict";
import { link, mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, test } from "node:test";
import { startAppUnderWindowManager, waitForMainPage } from "./lib/harness.mjs";
import { ffmpeg } from "./lib/fixtures.mjs";
import { imagePageTools } from "./lib/image-tools-page.mjs";
import { waitFor } from "./lib/processes.mjs";

const HUGE = "huge scan.jpg";
const BROKEN = "broken.jpg";
const SMALL = "small.jpg";
// A folder that only the image view lists.
const ALBUM = "album";
const ALBUM_HUGE = "another scan.jpg";
const ALBUM_SMALL = "a small.jpg";
// A folder of some hundreds of photos, one of them too large to decode
// beside the one opened near the end; it lies outside the Desktop.
const MANY_COUNT = 300;
const MANY_OPENED = 290;
const MANY_HUGE = 291;
const manyName = (index) => `img${String(index).padStart(4, "0")}.jpg`;
// A folder of photos larger than a thumbnail, stepped through from the first
// with Right; the last image, next to the last photo stepped to, is too
// large to decode.
const STEPPED_COUNT = 240;
const STEPPED_SIZE = [1600, 1200];
// The thumbnail's bound on either side.
const THUMBNAIL_SIDE = 320;
// Far below the whole 16400 × 16400 picture decoded by the web engine (over
// 1 GiB of pixels), far above what small pictures need.
const LIST_GROWTH_LIMIT = 512 * 1048576;

let app;
let desktop;
let many;
let stepped;

// A progressive grey JPEG of side × side pixels: one DC scan in which every
// block keeps the level 128, coded with a Huffman table of one one-bit code.
// A web engine decodes it whole into side² × 4 bytes; the back end's
// thumbnail decode would hold side² × 2 bytes of coefficients.
function progressiveGreyJpeg(side) {
  const segment = (marker, body) => {
    const head = Buffer.alloc(4);
    head.writeUInt16BE(marker, 0);
    head.writeUInt16BE(body.length + 2, 2);
    return Buffer.concat([head, Buffer.from(body)]);
  };
  const blocks = Math.ceil(side / 8) ** 2;
  // One 0 bit per block (a DC difference of 0), the last byte padded with 1s.
  const data = Buffer.alloc(Math.ceil(blocks / 8));
  if (blocks % 8 !== 0) data[data.length - 1] = 0xff >> (blocks % 8);
  return Buffer.concat([
    Buffer.from([0xff, 0xd8]),
    segment(0xffdb, [0x00, ...new Array(64).fill(1)]),
    segment(0xffc2, [8, side >> 8, side & 0xff, side >> 8, side & 0xff, 1, 1, 0x11, 0]),
    segment(0xffc4, [0x00, 1, ...new Array(15).fill(0), 0]),
    segment(0xffda, [1, 1, 0x00, 0, 0, 0]),
    data,
    Buffer.from([0xff, 0xd9]),
  ]);
}

before(async () => {
  app = await startAppUnderWindowManager({
    prepare: async (profile) => {
      desktop = path.join(profile.env.HOME, "Desktop");
      await mkdir(desktop, { recursive: true });
      // 16400² grey: 538 MB of coefficients, over the back end's 512 MiB.
      await writeFile(path.join(desktop, HUGE), progressiveGreyJpeg(16400));
      await writeFile(path.join(desktop, BROKEN), "not a picture\n");
      ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x240", "-frames:v", "1", path.join(desktop, SMALL));
      await mkdir(path.join(desktop, ALBUM));
      await writeFile(path.join(desktop, ALBUM, ALBUM_HUGE), progressiveGreyJpeg(16400));
      ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x240", "-frames:v", "1", path.join(desktop, ALBUM, ALBUM_SMALL));
      // Hard links of one photo: the thumbnail cache keys them apart by path.
      many = path.join(profile.root, "many");
      await mkdir(many);
      for (let index = 0; index < MANY_COUNT; index += 1) {
        if (index === MANY_HUGE) await writeFile(path.join(many, manyName(index)), progressiveGreyJpeg(16400));
        else await link(path.join(desktop, ALBUM, ALBUM_SMALL), path.join(many, manyName(index)));
      }
      stepped = path.join(profile.root, "stepped");
      await mkdir(stepped);
      const photo = path.join(profile.root, "photo.jpg");
      ffmpeg("-f", "lavfi", "-i", `testsrc=size=${STEPPED_SIZE.join("x")}`, "-frames:v", "1", photo);
      for (let index = 0; index < STEPPED_COUNT; index += 1) await link(photo, path.join(stepped, manyName(index)));
      await writeFile(path.join(stepped, manyName(STEPPED_COUNT)), progressiveGreyJpeg(16400));
    },
    ready: waitForMainPage,
  });
});

after(async () => {
  await app?.stop();
});

const { page, openImage, webProcessMemory } = imagePageTools(() => app);

// The file an asset address serves: its last part is the whole path, encoded.
const sourceOf = (address) => decodeURIComponent(new URL(address).pathname.split("/").pop());
// A file of the back end's thumbnail cache: its bucket and key, 16 hex digits each.
const isCachedThumbnail = (address) => /\/folder-thumbs\/[0-9a-f]{16}\/[0-9a-f]{16}\.jpg$/.test(sourceOf(address));
const triedAsItself = (name, sources) => sources.some((source) => sourceOf(source).endsWith(`/${name}`));
const thumbnailCalls = () => page("return window.__thumbnailCalls;");
const nextFrames = () => page("await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))); return true;");

function itemSelector(name) {
  return `[...document.querySelectorAll('#file-browser-list .file-browser-item')].find((e) => e.querySelector('.file-browser-name').textContent === ${JSON.stringify(name)})`;
}

test("a picture refused as too large keeps its icon and is never loaded; an unreadable one is still tried as itself", async () => {
  await waitFor("the Desktop listing", () => page(
    "return document.querySelector('#file-browser-path').textContent === args[0] && document.querySelectorAll('#file-browser-list .file-browser-item').length === 4;",
    [desktop]));

  // Records every address given to a picture in the file list and the image
  // list, every thumbnail call as it starts and the answers, from before the
  // icon view asks for them.
  await page(`window.__pictureSources = { browser: [], images: [] };
    window.__thumbnailCalls = [];
    window.__thumbnailAnswers = [];
    const watch = (list, sources) => {
      const note = (image) => { if (image.getAttribute('src')) sources.push(image.src); };
      new MutationObserver((changes) => {
        for (const change of changes) {
          if (change.type === 'attributes') note(change.target);
          for (const node of change.addedNodes ?? []) {
            if (node.nodeType !== 1) continue;
            if (node.tagName === 'IMG') note(node);
            for (const image of node.querySelectorAll('img')) note(image);
          }
        }
      }).observe(list, { subtree: true, childList: true, attributes: true, attributeFilter: ['src'] });
    };
    watch(document.querySelector('#file-browser-list'), window.__pictureSources.browser);
    watch(document.querySelector('#image-playlist-list'), window.__pictureSources.images);
    const send = window.fetch.bind(window);
    window.fetch = async (url, init = {}) => {
      const thumbnailCall = String(url) === 'ipc://localhost/get_image_thumbnail';
      if (thumbnailCall) window.__thumbnailCalls.push(JSON.parse(init.body).path);
      const response = await send(url, init);
      if (thumbnailCall) {
        const { path } = JSON.parse(init.body);
        window.__thumbnailAnswers.push({ path, ok: response.ok, text: await response.clone().text() });
      }
      return response;
    };
    return true;`);
  const before = webProcessMemory();
  await page("document.querySelector('#file-browser-view-icons').click(); return true;");

  const answers = () => page("return window.__thumbnailAnswers;");
  await waitFor("the three thumbnail answers", async () => (await answers()).length === 3, 30_000);
  const refusal = (await answers()).find((answer) => answer.path === path.join(desktop, HUGE));
  assert.equal(refusal.ok, false);
  assert.match(JSON.parse(refusal.text), /: the image is too large to decode \(over 512 MiB of pixels\)$/);

  const small = itemSelector(SMALL);
  await waitFor("the small picture's thumbnail", () => page(
    `const image = ${small}.querySelector('img.file-browser-thumb'); return !!image && image.complete && image.naturalWidth > 0;`), 20_000);
  await waitFor("the unreadable picture tried as itself", async () =>
    triedAsItself(BROKEN, await page("return window.__pictureSources.browser;")), 20_000);
  // The page's steps after the last answer have run; two frames let lazy
  // pictures start.
  await nextFrames();

  const sources = await page("return window.__pictureSources.browser;");
  assert.equal(triedAsItself(HUGE, sources), false, `the refused picture was loaded: ${JSON.stringify(sources)}`);
  // The media icon, as the unreadable picture shows it again after its
  // load failed.
  const slot = (name) => page(`const item = ${itemSelector(name)};
    return { hasThumb: item.classList.contains('has-thumb'), icon: item.querySelector('.file-browser-icon').innerHTML };`);
  await waitFor("the unreadable picture's icon again", async () => !(await slot(BROKEN)).hasThumb, 20_000);
  const mediaIcon = (await slot(BROKEN)).icon;
  assert.match(mediaIcon, /^<svg class="icon"/);
  assert.deepEqual(await slot(HUGE), { hasThumb: false, icon: mediaIcon });
  const growth = webProcessMemory().peak - before.rss;
  process.stderr.write(`# web process peak growth for an icon view with a 16400 × 16400 picture: ${Math.round(growth / 1048576)} MiB\n`);
});

test("a redraw of the icons asks the back end again for no picture, the refused one included", async () => {
  const before = await thumbnailCalls();
  assert.equal(before.filter((called) => called === path.join(desktop, HUGE)).length, 1);
  for (const mode of ["large-icons", "icons"]) {
    await page("document.querySelector(args[0]).click(); return true;", [`#file-browser-view-${mode}`]);
    await waitFor(`the ${mode} view with the small picture`, () => page(
      `const image = ${itemSelector(SMALL)}?.querySelector('img.file-browser-thumb');
       return document.querySelector('#file-browser-list').classList.contains(args[0]) && !!image && image.complete;`,
      [`is-${mode}`]), 20_000);
    // The loaders start with the redraw; two frames let any call go out.
    await nextFrames();
  }
  assert.deepEqual(await thumbnailCalls(), before);
  assert.equal((await page(`return ${itemSelector(HUGE)}.classList.contains('has-thumb');`)), false);
});

// The image list's item whose name is the value of a page expression.
function listItemNamed(nameExpression) {
  return `[...document.querySelectorAll('#image-playlist-list .image-playlist-item')].find((e) => e.querySelector('.image-playlist-name').textContent === ${nameExpression})`;
}
const listItem = (name) => listItemNamed(JSON.stringify(name));

test("the image view's list keeps the icon for a picture refused as too large and shows the others by their thumbnails", async () => {
  const album = path.join(desktop, ALBUM);
  const huge = path.join(album, ALBUM_HUGE);
  const before = webProcessMemory();
  await openImage(path.join(album, ALBUM_SMALL));

  await waitFor("the album's two images", () => page(
    "return document.querySelectorAll('#image-playlist-list .image-playlist-item').length === 2;"), 20_000);
  await waitFor("the small picture in the list", () => page(
    `const image = ${listItem(ALBUM_SMALL)}.querySelector('img.image-playlist-thumb');
     return !!image && image.complete && image.naturalWidth > 0;`), 20_000);
  // The refused picture's place is settled: its icon once the back end has
  // answered, or the picture decoded.
  await waitFor("the large picture's place settled", () => page(
    `const slot = ${listItem(ALBUM_HUGE)}.querySelector('.image-playlist-thumb');
     if (slot.tagName !== 'IMG') return window.__thumbnailAnswers.some((answer) => answer.path === args[0]);
     if (!slot.complete) return false;
     await slot.decode().catch(() => {});
     return true;`, [huge]), 60_000);
  const growth = webProcessMemory().peak - before.rss;
  process.stderr.write(`# web process peak growth for an image list with a 16400 × 16400 picture: ${Math.round(growth / 1048576)} MiB\n`);
  assert.ok(growth < LIST_GROWTH_LIMIT, `the web process grew by ${Math.round(growth / 1048576)} MiB`);

  const sources = await page("return window.__pictureSources.images;");
  assert.equal(triedAsItself(ALBUM_HUGE, sources), false, `the refused picture was loaded: ${JSON.stringify(sources)}`);
  const slots = await page(`return [args[0], args[1]].map((name) => {
      const slot = ${listItemNamed("name")}.querySelector('.image-playlist-thumb');
      return { tag: slot.tagName, icon: slot.classList.contains('is-icon') && !!slot.querySelector('svg.icon'), src: slot.getAttribute('src') };
    });`, [ALBUM_HUGE, ALBUM_SMALL]);
  assert.deepEqual(slots[0], { tag: "SPAN", icon: true, src: null });
  // The back end's thumbnail, not the file itself.
  assert.equal(slots[1].tag, "IMG");
  assert.ok(isCachedThumbnail(slots[1].src), slots[1].src);
  assert.equal(triedAsItself(ALBUM_SMALL, sources), false, JSON.stringify(sources));
  await app.screenshot("image-list-with-a-picture-too-large");
});

test("a redrawn image list asks the back end again for no picture", async () => {
  const before = await thumbnailCalls();
  assert.equal(before.filter((called) => called === path.join(desktop, ALBUM, ALBUM_HUGE)).length, 1);
  // Another folder's list, then the album's again: each drawn anew.
  for (const [folder, name, count] of [[desktop, SMALL, 3], [path.join(desktop, ALBUM), ALBUM_SMALL, 2]]) {
    await openImage(path.join(folder, name));
    await waitFor(`the list of ${folder}`, () => page(
      `const items = document.querySelectorAll('#image-playlist-list .image-playlist-item');
       const image = ${listItem(name)}?.querySelector('img.image-playlist-thumb');
       return items.length === args[0] && !!image && image.complete;`, [count]), 20_000);
    await nextFrames();
    if (folder === desktop) {
      // The picture the icon view learned was refused keeps its icon here.
      assert.equal(await page(`return ${listItem(HUGE)}.querySelector('.image-playlist-thumb').tagName;`), "SPAN");
    }
  }
  assert.deepEqual(await thumbnailCalls(), before);
  const sources = await page("return window.__pictureSources.images;");
  assert.equal(triedAsItself(HUGE, sources) || triedAsItself(ALBUM_HUGE, sources), false, JSON.stringify(sources));
});

// In a folder of hundreds of photos, the list asks the back end first for
// the open photo and its neighbours, then only for what is near the view,
// and the rest as it comes near; the photo refused for its size among the
// neighbours keeps its icon.
test("a large folder's list asks first for the photos around the open one and for the rest only as they come near the view", async () => {
  const pathOf = (index) => path.join(many, manyName(index));
  const callsBefore = (await thumbnailCalls()).length;
  await openImage(pathOf(MANY_OPENED));
  await waitFor("the folder's photos", () => page(
    "return document.querySelectorAll('#image-playlist-list .image-playlist-item').length === args[0];", [MANY_COUNT]), 20_000);

  // The open photo and two neighbours on each side drawn, the refused one
  // with its icon once the back end has answered for it.
  const neighbours = [MANY_OPENED - 2, MANY_OPENED - 1, MANY_OPENED, MANY_OPENED + 1, MANY_OPENED + 2];
  const drawnAround = () => page(
    `return args[0].every((name) => {
       const slot = ${listItemNamed("name")}.querySelector('.image-playlist-thumb');
       if (name === args[1]) return window.__thumbnailAnswers.some((answer) => answer.path.endsWith('/' + name)) && slot.tagName === 'SPAN';
       return slot.tagName === 'IMG' && slot.complete && slot.naturalWidth > 0;
     });`, [neighbours.map(manyName), manyName(MANY_HUGE)]);
  await waitFor("the photos around the open one", drawnAround, 60_000);
  await app.screenshot("image-list-large-folder");
  // Every call asked for so far has been answered, and the page has drawn.
  await waitFor("the calls answered", () => page(
    "return window.__thumbnailAnswers.length === window.__thumbnailCalls.length;"), 30_000);
  await nextFrames();

  const asked = (await thumbnailCalls()).slice(callsBefore);
  const indexOf = (called) => Number(/img(\d+)\.jpg$/.exec(called)?.[1] ?? -1);
  // The band near the view: the sidebar's view and two more of its heights
  // above and below, in items.
  const band = await page(
    `const side = document.querySelector('#image-sidebar').getBoundingClientRect();
     const items = [...document.querySelectorAll('#image-playlist-list .image-playlist-item')];
     const near = items.map((item, index) => [item.getBoundingClientRect(), index])
       .filter(([box]) => box.bottom > side.top - 2 * side.height && box.top < side.bottom + 2 * side.height)
       .map(([, index]) => index);
     return { first: near[0], last: near.at(-1) };`);
  assert.deepEqual(new Set(asked.slice(0, neighbours.length).map(indexOf)), new Set(neighbours),
    `the first asks: ${asked.slice(0, 8).map(indexOf)}`);
  assert.equal(indexOf(asked[0]), MANY_OPENED, "the open photo is asked for first");
  const far = asked.map(indexOf).filter((index) => index < band.first || index > band.last);
  assert.deepEqual(far, [], `asked for ${asked.length} photos; near the view are ${band.first} to ${band.last}`);

  // The list's top, scrolled into view, is asked for and drawn.
  await page("document.querySelector('#image-sidebar').scrollTop = 0; return true;");
  await waitFor("the first photo drawn after the scroll", () => page(
    `const slot = ${listItem(manyName(0))}.querySelector('.image-playlist-thumb');
     return slot.tagName === 'IMG' && slot.complete && slot.naturalWidth > 0;`), 30_000);
  assert.ok((await thumbnailCalls()).includes(pathOf(0)));

  // The refused photo's file was never given to a picture.
  const sources = await page("return window.__pictureSources.images;");
  assert.equal(sources.some((source) => sourceOf(source) === pathOf(MANY_HUGE)), false);
  assert.deepEqual(await page(`const slot = ${listItem(manyName(MANY_HUGE))}.querySelector('.image-playlist-thumb');
    return { tag: slot.tagName, icon: slot.classList.contains('is-icon') };`), { tag: "SPAN", icon: true });
});

// Stepping with Right through hundreds of photos larger than a thumbnail:
// every list picture is drawn from the back end's thumbnail, so none holds a
// photo's pixels, pictures far from the view give their source up, and the
// photo refused for its size keeps its icon.
test("stepping through hundreds of photos gives the list only thumbnails, released far from the view, and the refused photo its icon", async () => {
  const pathOf = (index) => path.join(stepped, manyName(index));
  const sourcesBefore = (await page("return window.__pictureSources.images;")).length;
  const before = webProcessMemory();
  await openImage(pathOf(0));
  await waitFor("the folder's images", () => page(
    "return document.querySelectorAll('#image-playlist-list .image-playlist-item').length === args[0];", [STEPPED_COUNT + 1]), 20_000);

  for (let index = 1; index < STEPPED_COUNT; index += 1) {
    await page("document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true, cancelable: true })); return true;");
    await waitFor(`${manyName(index)} shown`, () => page(
      `const image = document.querySelector('#image-view');
       return document.querySelector('#filename').textContent === args[0] && image.complete && image.naturalWidth > 0;`,
      [manyName(index)]), 30_000, 10);
  }
  // The last photo and its neighbours drawn; the refused one, next to it,
  // answered for.
  const last = STEPPED_COUNT - 1;
  await waitFor("the pictures around the last photo", () => page(
    `const refused = ${listItem(manyName(STEPPED_COUNT))};
     return window.__thumbnailAnswers.some((answer) => answer.path === args[1]) && refused.querySelector('.image-playlist-thumb').tagName === 'SPAN'
       && args[0].every((name) => {
         const slot = ${listItemNamed("name")}.querySelector('.image-playlist-thumb');
         return slot.tagName === 'IMG' && slot.complete && slot.naturalWidth > 0;
       });`, [[last - 2, last - 1, last].map(manyName), pathOf(STEPPED_COUNT)]), 60_000);
  await waitFor("the calls answered", () => page(
    "return window.__thumbnailAnswers.length === window.__thumbnailCalls.length;"), 30_000);
  await nextFrames();
  const growth = webProcessMemory().rss - before.rss;
  process.stderr.write(`# web process growth after ${STEPPED_COUNT - 1} steps through ${STEPPED_SIZE.join(" × ")} photos: ${Math.round(growth / 1048576)} MiB\n`);

  // No address given to a list picture during the steps was a photo's file.
  const sources = (await page("return window.__pictureSources.images;")).slice(sourcesBefore);
  const photoFiles = sources.filter((source) => sourceOf(source).startsWith(`${stepped}/`));
  assert.deepEqual(photoFiles.slice(0, 5), [], `${photoFiles.length} of ${sources.length} list pictures were photo files`);
  assert.ok(sources.length > 0 && sources.every(isCachedThumbnail), JSON.stringify(sources.slice(0, 5)));

  // Every picture the list holds now loads lazily, and those with a source
  // are thumbnails within the thumbnail's size.
  const pictures = await page(`return [...document.querySelectorAll('#image-playlist-list img.image-playlist-thumb')]
    .map((image) => ({ src: image.getAttribute('src'), loading: image.loading, width: image.naturalWidth, height: image.naturalHeight, complete: image.complete }));`);
  assert.deepEqual(pictures.filter((picture) => picture.loading !== "lazy"), []);
  assert.deepEqual(pictures.filter((picture) => picture.src !== null && !isCachedThumbnail(picture.src)), []);
  const loaded = pictures.filter((picture) => picture.complete && picture.width > 0);
  assert.ok(loaded.length >= 3, `${loaded.length} pictures loaded`);
  const oversized = loaded.filter((picture) => picture.width > THUMBNAIL_SIDE || picture.height > THUMBNAIL_SIDE);
  assert.deepEqual(oversized.slice(0, 3), [], `${oversized.length} of ${loaded.length} list pictures are larger than a thumbnail`);

  // The refused photo keeps its icon; its file was never given to a picture.
  assert.deepEqual(await page(`const slot = ${listItem(manyName(STEPPED_COUNT))}.querySelector('.image-playlist-thumb');
    return { tag: slot.tagName, icon: slot.classList.contains('is-icon') && !!slot.querySelector('svg.icon') };`), { tag: "SPAN", icon: true });
  assert.equal(sources.some((source) => sourceOf(source) === pathOf(STEPPED_COUNT)), false);

  // Pictures far from the view have given their source up: none beyond
  // three of the strip's heights above or below it holds one, the first
  // photo's included, and it takes its source again when scrolled back into
  // view.
  const farSources = await page(`const side = document.querySelector('#image-sidebar').getBoundingClientRect();
    return [...document.querySelectorAll('#image-playlist-list img.image-playlist-thumb')]
      .filter((image) => image.hasAttribute('src'))
      .filter((image) => { const box = image.getBoundingClientRect(); return box.bottom < side.top - 3 * side.height || box.top > side.bottom + 3 * side.height; })
      .map((image) => image.closest('.image-playlist-item').dataset.path);`);
  assert.deepEqual(farSources.slice(0, 5), [], `${farSources.length} pictures far from the view hold a source`);
  const first = `${listItem(manyName(0))}.querySelector('.image-playlist-thumb')`;
  assert.equal(await page(`return ${first}.hasAttribute('src');`), false);
  await page("document.querySelector('#image-sidebar').scrollTop = 0; return true;");
  await waitFor("the first photo drawn again", () => page(
    `const slot = ${first}; return slot.hasAttribute('src') && slot.complete && slot.naturalWidth > 0;`), 30_000);
  assert.ok(isCachedThumbnail(await page(`return ${first}.src;`)));
});
