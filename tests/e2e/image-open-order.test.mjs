// Opening images by path in quick succession: an image becomes the open one
// as soon as its grant answers, with no other wait before it, so arrow keys
// pressed one after another step from the image just opened; and an open
// that a later one overtakes is never shown, however the grants' answers
// arrive.
import assert from "node:assert/strict";
import { mkdir, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { startApp } from "./lib/harness.mjs";
import { ffmpeg } from "./lib/fixtures.mjs";
import { imagePageTools } from "./lib/image-tools-page.mjs";
import { waitFor } from "./lib/processes.mjs";

const NAMES = ["a.jpg", "b.jpg", "c.jpg", "d.jpg"];
let folder;
let app;

const { page, open, openImage } = imagePageTools(() => app);
const file = (name) => path.join(folder, name);

before(async () => {
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-open-order-"));
  for (const [index, name] of NAMES.entries()) {
    ffmpeg("-f", "lavfi", "-i", `color=c=0x${(index * 0x303030 + 0x202020).toString(16)}:s=320x240`, "-frames:v", "1", file(name));
  }
  app = await startApp();
  // Every name the file-name line shows, in order; the page's own fetch, which
  // each test wraps.
  await page(`window.__plainFetch = window.fetch;
    window.__namesShown = [];
    new MutationObserver(() => window.__namesShown.push(document.querySelector('#filename').textContent))
      .observe(document.querySelector('#filename'), { childList: true, characterData: true, subtree: true });
    return true;`);
});

after(async () => {
  await app?.stop();
  if (folder) await rm(folder, { recursive: true, force: true });
});

// Waits until `name` is the open image and its picture is drawn.
const drawn = (name) => waitFor(`${name} drawn`, () => page(
  `const image = document.querySelector('#image-view');
   return document.querySelector('#filename').textContent === args[0] && image.complete && image.naturalWidth > 0;`,
  [name]), 30_000);

test("each Right key steps from the image the one before opened, while no request but the grant is answered", async () => {
  await openImage(file(NAMES[0]));
  await waitFor("the image list", () => page("return document.querySelectorAll('#image-playlist-list .image-playlist-item').length === args[0];", [NAMES.length]));
  // From here on a HEAD request to the asset server never answers: an open
  // that waited for one would never show its image.
  await page(`const send = window.__plainFetch.bind(window);
    window.fetch = (url, init = {}) => (init.method === 'HEAD' ? new Promise(() => {}) : send(url, init));
    return true;`);
  try {
    for (const name of NAMES.slice(1)) {
      await page("document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true, cancelable: true })); return true;");
      await drawn(name);
    }
  } finally {
    await page("window.fetch = window.__plainFetch; return true;");
  }
});

// From here on each grant's answer is held until `release` lets it through;
// the file-name line's record starts again.
async function holdGrants() {
  await page(`window.__namesShown = [];
    window.__held = new Map();
    window.__grantsTaken = 0;
    const send = window.__plainFetch.bind(window);
    window.fetch = (url, init = {}) => {
      if (String(url) !== 'ipc://localhost/allow_video') return send(url, init);
      const { path } = JSON.parse(init.body);
      return new Promise((resolve) => window.__held.set(path, resolve))
        .then(() => send(url, init))
        .then((answer) => { window.__grantsTaken += 1; return answer; });
    };
    return true;`);
}

// Lets the grant of `name` answer, and waits until the page has taken it as
// the `taken`-th answer since the grants were held.
async function release(name, taken) {
  await waitFor(`${name}'s grant asked for`, () => page("return window.__held.has(args[0]);", [file(name)]));
  await page("window.__held.get(args[0])(); window.__held.delete(args[0]); return true;", [file(name)]);
  await waitFor(`${name}'s grant taken`, () => page("return window.__grantsTaken === args[0];", [taken]));
}

const stageFile = async () => decodeURIComponent(new URL(await page("return document.querySelector('#image-view').src;")).pathname);

test("an open that a later one overtakes is never shown, whichever grant answers first", async () => {
  await holdGrants();
  const [first, second, third] = NAMES;
  await open(file(first));
  await open(file(second));
  // The later open's grant answers first and is shown; then the earlier
  // one's answers, after which a third image is opened and shown.
  await release(second, 1);
  await drawn(second);
  await release(first, 2);
  await open(file(third));
  await release(third, 3);
  await drawn(third);
  assert.deepEqual(await page("return window.__namesShown;"), [second, third]);
  assert.ok((await stageFile()).endsWith(file(third)), await stageFile());
});

test("Right keys pressed while the grant of the image before is still out each step once", async () => {
  // The open image is the third of four; two steps wrap round to the first.
  assert.equal(await page("return document.querySelector('#filename').textContent;"), NAMES[2]);
  await holdGrants();
  for (let press = 0; press < 2; press += 1) {
    await page("document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true, cancelable: true })); return true;");
  }
  await release(NAMES[3], 1);
  await release(NAMES[0], 2);
  await drawn(NAMES[0]);
  assert.deepEqual(await page("return window.__namesShown;"), [NAMES[0]]);
  assert.ok((await stageFile()).endsWith(file(NAMES[0])), await stageFile());
});

test("the stage starts the picture of a newer open only once the picture it is loading has ended", async () => {
  await page("window.fetch = window.__plainFetch; return true;");
  // A photo of noise, large enough that its picture is still loading when
  // the next opens come; the list steps big.png → e.jpg → f.jpg.
  const album = path.join(folder, "big");
  await mkdir(album);
  ffmpeg("-f", "lavfi", "-i", "color=c=gray:s=4000x3000,noise=alls=100:allf=t", "-frames:v", "1", path.join(album, "big.png"));
  for (const name of ["e.jpg", "f.jpg"]) ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x240", "-frames:v", "1", path.join(album, name));
  await openImage(path.join(album, "f.jpg"));
  await waitFor("the image list", () => page("return document.querySelectorAll('#image-playlist-list .image-playlist-item').length === 3;"));
  // Each address the stage takes, with whether the picture before it had
  // finished loading; a Right key as soon as big.png and then e.jpg are the
  // open image.
  await page(`const stage = document.querySelector('#image-view');
    window.__stagePictures = [];
    let before = stage.getAttribute('src');
    let beforeEnded = stage.complete;
    new MutationObserver(() => {
      const now = stage.getAttribute('src');
      if (now === before) return;
      window.__stagePictures.push({ name: decodeURIComponent(new URL(now).pathname).split('/').pop(), afterEnded: beforeEnded });
      before = now;
      beforeEnded = false;
    }).observe(stage, { attributes: true, attributeFilter: ['src'] });
    // Seen in the capture phase, before the page's own listeners on the stage.
    for (const ended of ['load', 'error']) {
      document.addEventListener(ended, (event) => { if (event.target === stage) beforeEnded = true; }, true);
    }
    const right = () => document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true, cancelable: true }));
    new MutationObserver(() => {
      const name = document.querySelector('#filename').textContent;
      if (name === 'big.png' || name === 'e.jpg') right();
    }).observe(document.querySelector('#filename'), { childList: true, characterData: true, subtree: true });
    right();
    return true;`);
  await waitFor("two pictures after the first key", () => page("return window.__stagePictures.length >= 2;"));
  await drawn("f.jpg");
  assert.deepEqual(await page("return window.__stagePictures;"), [
    { name: "big.png", afterEnded: true },
    { name: "f.jpg", afterEnded: true },
  ]);
});
