// A large picture in the real application: an 8000 × 6000 JPEG opens,
// crops and saves at full size, and the transparent-PNG history keeps within
// its snapshot budget. The web process's peak growth is reported.
import assert from "node:assert/strict";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { startApp } from "./lib/harness.mjs";
import { ffmpeg } from "./lib/fixtures.mjs";
import { imagePageTools } from "./lib/image-tools-page.mjs";
import { waitFor } from "./lib/processes.mjs";

let folder;
let app;

before(async () => {
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-big-image-"));
  app = await startApp();
});

after(async () => {
  await app?.stop();
  if (folder) await rm(folder, { recursive: true, force: true });
});

const { page, open, openImage, press, saveAs, waitForFile, pictureSize, webProcessMemory } = imagePageTools(() => app);

test("an 8000 × 6000 picture crops and saves at full size; its transparent-PNG history keeps one snapshot", async () => {
  const big = path.join(folder, "big.jpg");
  ffmpeg("-f", "lavfi", "-i", "testsrc2=size=8000x6000", "-frames:v", "1", "-q:v", "4", big);
  const before = webProcessMemory();
  await openImage(big);
  await press("#image-crop-button");
  await waitFor("the crop overlay", () => page("return !document.querySelector('#image-crop-overlay').hidden;"), 30_000);
  await page("document.querySelector('[data-ratio=\"4:3\"]').click(); return true;");
  await press("#image-crop-save");
  const out = path.join(folder, "big_crop.jpg");
  await saveAs(out);
  // Encoding 48 million pixels takes the page seconds alone, and many times
  // that while other test files share the machine.
  await waitForFile(out, 0, 120_000);
  await waitFor("the saved picture shown", () => page("return document.querySelector('#filename').textContent === 'big_crop.jpg';"), 60_000);
  assert.deepEqual(pictureSize(out), [8000, 6000]);
  const growth = webProcessMemory().peak - before.rss;
  process.stderr.write(`# web process peak growth for open, crop and save of 8000 × 6000: ${Math.round(growth / 1048576)} MiB\n`);

  // 192,000,000-byte snapshots: the 200 MiB budget keeps one, and undo
  // gives back the picture as the first click left it.
  await press("#image-transparent-button");
  await waitFor("the transparent overlay", () => page("return !document.querySelector('#image-transparent-overlay').hidden;"), 30_000);
  const pick = (x, y) => page(
    `const canvas = document.querySelector('#image-transparent-canvas');
     const r = canvas.getBoundingClientRect();
     canvas.dispatchEvent(new PointerEvent('pointerdown', { button: 0, clientX: r.left + r.width * args[0], clientY: r.top + r.height * args[1], bubbles: true }));
     return true;`, [x, y], 60_000);
  const alphaAt = (x, y) => page("return document.querySelector('#image-transparent-canvas').getContext('2d').getImageData(args[0], args[1], 1, 1).data[3];", [x, y], 60_000);
  const undoEnabled = () => page("return !document.querySelector('#image-transparent-undo').disabled;");
  // testsrc2's first colour bar, then the last one.
  await pick(0.05, 0.5);
  await pick(0.95, 0.5);
  assert.equal(await alphaAt(400, 3000), 0);
  assert.equal(await alphaAt(7600, 3000), 0);
  await page("document.querySelector('#image-transparent-undo').click(); return true;", [], 60_000);
  assert.equal(await undoEnabled(), false);
  assert.equal(await alphaAt(400, 3000), 0, "the first click's result stays on the canvas");
  assert.equal(await alphaAt(7600, 3000), 255);
  await page("document.querySelector('#image-transparent-cancel').click(); return true;");
});
