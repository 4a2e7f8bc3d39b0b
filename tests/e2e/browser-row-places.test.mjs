// Rows in view move only as the file browser's list scrolls, in the icon
// views too, where a cell's height depends on its name and its picture: a
// folder of 600 camera photos whose names take two lines under their icons,
// and one of 600 text files, whose large icons carry no thumbnail. The list
// steps 150 px at a time, down and up again, then jumps to the middle of a
// fresh listing and steps up through rows never laid out before; at each
// step a cell in view must move by the step, no more and no less. A marquee
// (the real pointer, under a window manager) swept down from such rows, the
// list scrolling under it, selects exactly the cells under its band.
import assert from "node:assert/strict";
import { link, mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, test } from "node:test";
import { enterFromParent } from "./lib/browser-folders.mjs";
import { ffmpeg } from "./lib/fixtures.mjs";
import { startAppUnderWindowManager, waitForMainPage } from "./lib/harness.mjs";
import { imagePageTools } from "./lib/image-tools-page.mjs";
import { waitFor } from "./lib/processes.mjs";
import { realPointerTools } from "./lib/real-pointer.mjs";

const COUNT = 600;
const STEP = 150;

let app;
let page;
let pointer;
let desktop;

before(async () => {
  app = await startAppUnderWindowManager({
    ready: waitForMainPage,
    prepare: async (profile) => {
      desktop = path.join(profile.env.HOME, "Desktop");
      const camera = path.join(desktop, "camera");
      const notes = path.join(desktop, "notes");
      await mkdir(camera, { recursive: true });
      await mkdir(notes, { recursive: true });
      const source = path.join(desktop, "source.jpg");
      ffmpeg("-f", "lavfi", "-i", "testsrc=size=96x64", "-frames:v", "1", source);
      for (let index = 0; index < COUNT; index += 1) {
        const number = String(index).padStart(5, "0");
        await link(source, path.join(camera, `IMG_20240501_102233${number}.jpg`));
        await writeFile(path.join(notes, `note${number}.txt`), "a note\n");
      }
      await writeFile(path.join(profile.env.XDG_CONFIG_HOME, "user-dirs.dirs"), 'XDG_DESKTOP_DIR="$HOME/Desktop"\n');
    },
  });
  ({ page } = imagePageTools(() => app));
  pointer = realPointerTools(() => app, page);
  await waitFor("the Desktop listed", () =>
    page("return document.querySelector('#file-browser-list .file-browser-item') !== null;"), 30_000);
});

after(async () => {
  await app?.stop();
});

// Lists `name` on the Desktop afresh in `view` and waits until every row is
// built and the first pictures (if any) have had time to be asked for.
async function enterFresh(name, view) {
  const folder = path.join(desktop, name);
  await enterFromParent(page, folder, view);
  await waitFor(`${name} listed with every row`, () => page(
    `return document.querySelector('#file-browser-path').textContent === args[0] &&
      document.querySelectorAll('#file-browser-list .file-browser-item').length === args[1];`,
    [folder, COUNT]), 60_000);
}

// Scrolls the list by `step` px and answers how far a cell in the middle of
// the view moved on screen, read once the frame after the scroll is drawn
// (a message posted from its animation callback runs after it), or null
// when the list could not scroll the whole step.
const STEP_SCRIPT = `
  const [step] = args;
  const list = document.querySelector('#file-browser-list');
  const box = list.getBoundingClientRect();
  const cellAt = (y) => [y, y + 7].map((at) => document.elementFromPoint(box.left + 40, at)?.closest('.file-browser-item')).find(Boolean);
  const cell = cellAt(box.top + box.height / 2);
  if (!cell) return { error: 'no cell in the middle of the view' };
  const from = list.scrollTop;
  if (from + step < 0 || from + step > list.scrollHeight - list.clientHeight) return null;
  const before = cell.getBoundingClientRect().top;
  list.scrollTop = from + step;
  await new Promise((resolve) => requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = resolve;
    channel.port2.postMessage(0);
  }));
  return { name: cell.querySelector('.file-browser-name').textContent, moved: before - cell.getBoundingClientRect().top, at: from };`;

// Steps the list `count` times by `step` px and answers the steps in which
// the followed cell did not move by the step.
async function stepsThatJumped(step, count) {
  const jumped = [];
  for (let index = 0; index < count; index += 1) {
    const result = await page(STEP_SCRIPT, [step]);
    if (result === null) continue;
    if (result.error) throw new Error(result.error);
    if (Math.abs(result.moved - step) > 0.5) jumped.push(`${result.name} moved ${result.moved} px at ${result.at}`);
  }
  return jumped;
}

const FOLDERS = [
  { name: "camera", view: "icons", what: "two-line names" },
  { name: "notes", view: "large-icons", what: "icons without thumbnails" },
];

test("a cell in view moves by the scroll, stepping down and up again", async () => {
  for (const { name, view, what } of FOLDERS) {
    await enterFresh(name, view);
    const down = await stepsThatJumped(STEP, 40);
    const up = await stepsThatJumped(-STEP, 40);
    assert.deepEqual([...down, ...up], [], `${view}, ${what}: every step moved the cells in view by ${STEP} px`);
  }
});

test("after a jump to the middle, stepping up through rows never laid out moves a cell in view by the scroll", async () => {
  for (const { name, view, what } of FOLDERS) {
    await enterFresh(name, view);
    await page(`const list = document.querySelector('#file-browser-list');
      list.scrollTop = Math.round(list.scrollHeight * 0.6);
      return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true))));`);
    const up = await stepsThatJumped(-STEP, 20);
    assert.deepEqual(up, [], `${view}, ${what}: every step up moved the cells in view by ${STEP} px`);
  }
});

// The index, among every cell of the list, of the cell of the first column
// at `y` (or 7 px `towards` it when `y` falls in the gap between two rows),
// with the grid's columns, counted in the first row of that cell's group
// (a group away from the view is not laid out).
const CELL_AT_SCRIPT = `
  const [y, towards] = args;
  const list = document.querySelector('#file-browser-list');
  const box = list.getBoundingClientRect();
  const cells = [...list.querySelectorAll('.file-browser-item')];
  const cell = [y, y + towards].map((at) => document.elementFromPoint(box.left + 40, at)?.closest('.file-browser-item')).find(Boolean);
  const groupCells = [...cell.parentElement.children];
  const groupTop = groupCells[0].getBoundingClientRect().top;
  return { index: cells.indexOf(cell), columns: groupCells.filter((item) => item.getBoundingClientRect().top === groupTop).length };`;

test("a marquee swept down from rows never laid out, the list scrolling under it, selects exactly the cells under its band", async () => {
  await enterFresh("camera", "icons");
  const start = await page(`const list = document.querySelector('#file-browser-list');
    list.scrollTop = Math.round(list.scrollHeight * 0.4);
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const box = list.getBoundingClientRect();
    return { x: Math.round(box.left + 4), y: Math.round(box.top + 30), bottom: Math.round(box.bottom) };`);
  const first = await page(CELL_AT_SCRIPT, [start.y, 7]);
  assert.ok(first.index > 0 && first.columns >= 2 && first.index % first.columns === 0,
    `a cell of the first column beside the band's start (${JSON.stringify(first)})`);

  // Held at the list's bottom edge, each move scrolls the list a step on.
  await pointer.moveSeen(start);
  pointer.xdotool("mousedown", 1);
  const edge = start.bottom - 6;
  for (let step = 1; step <= 6; step += 1) await pointer.moveSeen({ x: start.x + step * 10, y: start.y + ((edge - start.y) * step) / 6 });
  for (let move = 0; move < 120; move += 1) await pointer.moveSeen({ x: start.x + 60 + (move % 2), y: edge });
  pointer.xdotool("mouseup", 1);

  const last = await page(CELL_AT_SCRIPT, [edge, -7]);
  assert.ok(last.index - first.index >= 8 * first.columns, `the band crossed several grid rows (cells ${first.index} to ${last.index})`);
  const selected = await page(`return [...document.querySelectorAll('#file-browser-list .file-browser-item')]
    .flatMap((cell, index) => (cell.classList.contains('is-selected') ? [index] : []));`);
  const expected = [];
  for (let index = first.index; index <= last.index; index += first.columns) expected.push(index);
  assert.deepEqual(selected, expected, "the cells of the first column from the band's start to its end, and no others");
});
