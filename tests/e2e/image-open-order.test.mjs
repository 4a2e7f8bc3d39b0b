// Opening images by path in quick succession: an image becomes the open one
// as soon as its grant answers, with no other wait before it, so arrow keys
// pressed one after another step from the image just opened; and an open
// that a later one overtakes is never shown, however the grants' answers
// arrive.
import assert from "node:assert/strict";
import { mkdtemp, rm } from "node:fs/promises";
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

test("an open that a later one overtakes is never shown, whichever grant answers first", async () => {
  await page(`window.__namesShown = [];
    // Each grant's answer is held until the test lets it through, by path;
    // __grantsTaken counts the answers the page has taken.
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
  const release = async (name, taken) => {
    await waitFor(`${name}'s grant asked for`, () => page("return window.__held.has(args[0]);", [file(name)]));
    await page("window.__held.get(args[0])(); window.__held.delete(args[0]); return true;", [file(name)]);
    await waitFor(`${name}'s grant taken`, () => page("return window.__grantsTaken === args[0];", [taken]));
  };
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
  const shownPath = decodeURIComponent(new URL(await page("return document.querySelector('#image-view').src;")).pathname);
  assert.ok(shownPath.endsWith(file(third)), shownPath);
});
