// A picture too large to decode in a folder shown as icons: the back end
// refuses its thumbnail, and the page keeps the item's icon instead of
// loading the whole file; a picture the back end cannot read for another
// reason is still shown as the file itself. The web process's growth is
// reported.
import assert from "node:assert/strict";
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, test } from "node:test";
import { startAppUnderWindowManager, waitForMainPage } from "./lib/harness.mjs";
import { ffmpeg } from "./lib/fixtures.mjs";
import { imagePageTools } from "./lib/image-tools-page.mjs";
import { waitFor } from "./lib/processes.mjs";

const HUGE = "huge scan.jpg";
const BROKEN = "broken.jpg";
const SMALL = "small.jpg";

let app;
let desktop;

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
    },
    ready: waitForMainPage,
  });
});

after(async () => {
  await app?.stop();
});

const { page, webProcessMemory } = imagePageTools(() => app);

function itemSelector(name) {
  return `[...document.querySelectorAll('#file-browser-list .file-browser-item')].find((e) => e.querySelector('.file-browser-name').textContent === ${JSON.stringify(name)})`;
}

test("a picture refused as too large keeps its icon and is never loaded; an unreadable one is still tried as itself", async () => {
  await waitFor("the Desktop listing", () => page(
    "return document.querySelector('#file-browser-path').textContent === args[0] && document.querySelectorAll('#file-browser-list .file-browser-item').length === 3;",
    [desktop]));

  // Records every address given to a picture in the list, and the answers of
  // the thumbnail calls, from before the icon view asks for them.
  await page(`window.__pictureSources = [];
    window.__thumbnailAnswers = [];
    const note = (image) => { if (image.getAttribute('src')) window.__pictureSources.push(image.src); };
    new MutationObserver((changes) => {
      for (const change of changes) {
        if (change.type === 'attributes') note(change.target);
        for (const node of change.addedNodes ?? []) {
          if (node.nodeType !== 1) continue;
          if (node.tagName === 'IMG') note(node);
          for (const image of node.querySelectorAll('img')) note(image);
        }
      }
    }).observe(document.querySelector('#file-browser-list'), { subtree: true, childList: true, attributes: true, attributeFilter: ['src'] });
    const send = window.fetch.bind(window);
    window.fetch = async (url, init = {}) => {
      const response = await send(url, init);
      if (String(url) === 'ipc://localhost/get_image_thumbnail') {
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

  const sourceOf = (address) => decodeURIComponent(new URL(address).pathname);
  const triedAsItself = (name, sources) => sources.some((source) => sourceOf(source).endsWith(`/${name}`));
  const small = itemSelector(SMALL);
  await waitFor("the small picture's thumbnail", () => page(
    `const image = ${small}.querySelector('img.file-browser-thumb'); return !!image && image.complete && image.naturalWidth > 0;`), 20_000);
  await waitFor("the unreadable picture tried as itself", async () =>
    triedAsItself(BROKEN, await page("return window.__pictureSources;")), 20_000);
  // The page's steps after the last answer have run; two frames let lazy
  // pictures start.
  await page("await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))); return true;");

  const sources = await page("return window.__pictureSources;");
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
