// Opening images by path in quick succession: an image becomes the open one
// as soon as its grant answers, with no other wait before it, so arrow keys
// pressed one after another step from the image just opened; an open that a
// later one or Back overtakes is never shown, however the grants' answers
// arrive; and the stage's picture holds the next open's picture back only
// for a while, even when its file never answers.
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

const { page, open, openImage, imageDrawn: drawn } = imagePageTools(() => app);
const file = (name) => path.join(folder, name);
// A folder of photos, of which the asset server never answers stalled.jpg,
// as on a stalled file system.
const stalledFolderFile = (name) => path.join(folder, "stalled", name);

before(async () => {
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-open-order-"));
  for (const [index, name] of NAMES.entries()) {
    ffmpeg("-f", "lavfi", "-i", `color=c=0x${(index * 0x303030 + 0x202020).toString(16)}:s=320x240`, "-frames:v", "1", file(name));
  }
  await mkdir(stalledFolderFile(""));
  for (const name of ["e.jpg", "f.jpg", "stalled.jpg"]) ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x240", "-frames:v", "1", stalledFolderFile(name));
  app = await startApp({ env: { ARDEVO_E2E_HELD_ASSET: stalledFolderFile("stalled.jpg") } });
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

const pressRight = () =>
  page("document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true, cancelable: true })); return true;");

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
      await pressRight();
      await drawn(name);
    }
  } finally {
    await page("window.fetch = window.__plainFetch; return true;");
  }
});

// From here on each grant's answer is held until `release` lets it through;
// the file-name line's record starts again. The answer is read whole before
// it is held and handed over as it stands, so that all the page does with it
// has run by the time the next script runs in the page.
async function holdGrants() {
  await page(`window.__namesShown = [];
    window.__held = new Map();
    window.__grantsAsked = 0;
    window.__grantsTaken = 0;
    const send = window.__plainFetch.bind(window);
    const readWhole = async (response) => {
      if (!response.ok) return response;
      const value = await response.json();
      return { ok: true, status: response.status, headers: response.headers, json: async () => value };
    };
    window.fetch = (url, init = {}) => {
      if (String(url) !== 'ipc://localhost/allow_video') return send(url, init);
      window.__grantsAsked += 1;
      const { path } = JSON.parse(init.body);
      const released = new Promise((resolve) => window.__held.set(path, resolve));
      return Promise.all([send(url, init).then(readWhole), released])
        .then(([answer]) => { window.__grantsTaken += 1; return answer; });
    };
    return true;`);
}

// Lets the grant of `file` answer, and waits until the page has taken it as
// the `taken`-th answer since the grants were held.
async function release(file, taken) {
  const name = path.basename(file);
  await waitFor(`${name}'s grant asked for`, () => page("return window.__held.has(args[0]);", [file]));
  await page("window.__held.get(args[0])(); window.__held.delete(args[0]); return true;", [file]);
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
  await release(file(second), 1);
  await drawn(second);
  await release(file(first), 2);
  await open(file(third));
  await release(file(third), 3);
  await drawn(third);
  assert.deepEqual(await page("return window.__namesShown;"), [second, third]);
  assert.ok((await stageFile()).endsWith(file(third)), await stageFile());
});

test("Right keys pressed while the grant of the image before is still out each step once", async () => {
  // The open image is the third of four; two steps wrap round to the first.
  assert.equal(await page("return document.querySelector('#filename').textContent;"), NAMES[2]);
  await holdGrants();
  for (let press = 0; press < 2; press += 1) {
    await pressRight();
  }
  await release(file(NAMES[3]), 1);
  await release(file(NAMES[0]), 2);
  await drawn(NAMES[0]);
  assert.deepEqual(await page("return window.__namesShown;"), [NAMES[0]]);
  assert.ok((await stageFile()).endsWith(file(NAMES[0])), await stageFile());
});

// The file browser is shown and no image is open.
const BROWSER_STATE = `return {
  browser: !document.querySelector('#empty').hidden && !document.querySelector('#file-browser').hidden,
  imageOpen: document.body.classList.contains('is-image-only') || !document.querySelector('#image-stage').hidden,
};`;

test("Back overtakes the opens still waiting for their grants, so the browser stays shown; a key pressed after Back opens nothing", async () => {
  // The open image is the first of four.
  assert.equal(await page("return document.querySelector('#filename').textContent;"), NAMES[0]);
  await holdGrants();
  await pressRight();
  await pressRight();
  await waitFor("both grants asked for", () => page("return window.__grantsAsked === 2;"));
  await page("document.querySelector('#media-back').click(); return true;");
  await waitFor("the browser", async () => (await page(BROWSER_STATE)).browser);
  await release(file(NAMES[1]), 1);
  await release(file(NAMES[2]), 2);
  assert.deepEqual(await page(BROWSER_STATE), { browser: true, imageOpen: false });
  const shown = await page("return window.__namesShown;");
  assert.ok(!shown.some((name) => NAMES.includes(name)), `names shown after Back: ${JSON.stringify(shown)}`);
  await pressRight();
  assert.equal(await page("return window.__grantsAsked;"), 2);
  assert.deepEqual(await page(BROWSER_STATE), { browser: true, imageOpen: false });
});

test("a newer open's picture waits while the stage's picture loads and one replaced while waiting never starts, yet the last takes the stage though the stage's file never answers", async () => {
  await page("window.fetch = window.__plainFetch; return true;");
  // The list steps f.jpg → stalled.jpg → e.jpg → f.jpg.
  await openImage(stalledFolderFile("f.jpg"));
  await waitFor("the image list", () => page("return document.querySelectorAll('#image-playlist-list .image-playlist-item').length === 3;"));
  // Each address the stage takes, with whether the picture before it had
  // finished loading; a Right key as soon as stalled.jpg and then e.jpg are
  // the open image.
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
      if (name === 'stalled.jpg' || name === 'e.jpg') right();
    }).observe(document.querySelector('#filename'), { childList: true, characterData: true, subtree: true });
    right();
    return true;`);
  // The stage showed f.jpg before the keys too: the wait is for its return.
  await waitFor("the stage back at f.jpg", () => page("return window.__stagePictures.some((picture) => picture.name === 'f.jpg');"), 30_000);
  await drawn("f.jpg");
  assert.deepEqual(await page("return window.__stagePictures;"), [
    { name: "stalled.jpg", afterEnded: true },
    { name: "f.jpg", afterEnded: false },
  ]);
});
