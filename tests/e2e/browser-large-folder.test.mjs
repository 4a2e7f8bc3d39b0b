// The file browser in a folder of 3,000 photos, in each view: a jump of the
// list by several views has the rows in view laid out in the next animation
// frame, the icon views still draw one grid of whole rows with every item in
// it (the focused cell keeping the focus as the grid regroups), a marquee
// (the real pointer, under a window manager) selects the rows it sweeps
// over, those away from the view when it began too, and a press on the
// list's scroll bar drags the scroll bar, not a marquee.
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

const PHOTOS = 3000;
const photoName = (index) => `img${String(index).padStart(4, "0")}.jpg`;

let app;
let folder;
let page;
let pointer;

before(async () => {
  app = await startAppUnderWindowManager({
    ready: waitForMainPage,
    prepare: async (profile) => {
      const desktop = path.join(profile.env.HOME, "Desktop");
      folder = path.join(desktop, "photos");
      await mkdir(folder, { recursive: true });
      const source = path.join(desktop, "source.jpg");
      ffmpeg("-f", "lavfi", "-i", "testsrc=size=96x64", "-frames:v", "1", source);
      for (let index = 0; index < PHOTOS; index += 1) await link(source, path.join(folder, photoName(index)));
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

// Enters the photo folder from the Desktop in `view` and waits for its first
// rows.
async function enterInView(view) {
  await enterFromParent(page, folder, view);
  await waitFor("the photos listed", () => page(
    "return document.querySelector('#file-browser-path').textContent === args[0] && document.querySelector('#file-browser-list .file-browser-item')?.dataset.kind === 'file';",
    [folder]), 60_000);
}

// Sets the list's scroll position (by views from the top, or "bottom") and,
// in the next animation frame, hit-tests points across the list's view: the
// name of the row hit at each, or null where no row was hit (a point in the
// 6 px gap between grid cells is tried again 7 px lower). Points below the
// last row are left out.
const JUMP_SCRIPT = `
  const [where] = args;
  const list = document.querySelector('#file-browser-list');
  list.scrollTop = where === 'bottom' ? list.scrollHeight : Math.round(where * list.clientHeight);
  return new Promise((resolve) => requestAnimationFrame(() => {
    const box = list.getBoundingClientRect();
    const groups = list.querySelectorAll('.file-browser-group');
    const end = groups[groups.length - 1].getBoundingClientRect().bottom;
    const rowAt = (x, y) => [y, y + 7].map((at) => document.elementFromPoint(x, at)?.closest('.file-browser-item')).find(Boolean);
    const hits = [];
    for (const part of [0.05, 0.3, 0.55, 0.8, 0.95]) {
      const y = box.top + box.height * part;
      if (y > end - 8) continue;
      const row = rowAt(box.left + 30, y);
      hits.push(row ? row.querySelector('.file-browser-name').textContent : null);
    }
    resolve({ hits, top: list.scrollTop, views: list.scrollHeight / list.clientHeight });
  }));`;

test("a jump of several views has the rows in view laid out in the next frame, in every view", async () => {
  for (const view of ["list", "tiles", "icons", "large-icons"]) {
    await enterInView(view);
    for (const where of [4, 9, 2.5, "bottom", 0.5]) {
      const { hits, top, views } = await page(JUMP_SCRIPT, [where]);
      assert.ok(views > 12, `${view}: the list is many views long (${views.toFixed(1)})`);
      assert.ok(hits.length >= 3, `${view}, jump to ${where}: points in view were tested (${hits.length})`);
      assert.ok(hits.every((name) => name !== null), `${view}, jump to ${where} (scrolled to ${top}): rows hit at ${JSON.stringify(hits)}`);
    }
  }
});

// Each row of the grid in the icon views: its cells' left edges, top to
// bottom, with the number of items and the grid's rows of names.
const GRID_SCRIPT = `
  const list = document.querySelector('#file-browser-list');
  // Every group is laid out, so that each cell has its real place; in the
  // same script, as the list marks the groups near its view again at its
  // next frame.
  for (const group of list.querySelectorAll('.file-browser-group')) group.classList.add('is-near');
  const items = [...list.querySelectorAll('.file-browser-item')];
  const lefts = new Map();
  for (const item of items) {
    const box = item.getBoundingClientRect();
    const top = Math.round(box.top + list.scrollTop);
    if (!lefts.has(top)) lefts.set(top, []);
    lefts.get(top).push(Math.round(box.left));
  }
  return { count: items.length, names: items.map((item) => item.querySelector('.file-browser-name').textContent),
    rows: [...lefts.entries()].sort((a, b) => a[0] - b[0]).map(([, row]) => row) };`;

// Checks that the drawn cells are every photo once, in order, in whole grid
// rows that line up; answers the number of columns.
async function checkWholeGrid(label) {
  const { count, names, rows } = await page(GRID_SCRIPT);
  assert.equal(count, PHOTOS, label);
  assert.deepEqual(names, Array.from({ length: PHOTOS }, (_, index) => photoName(index)), `${label}: every photo once, in the listing's order`);
  const full = rows[0];
  assert.ok(full.length >= 2, `${label}: several columns (${full.length})`);
  rows.slice(0, -1).forEach((row, index) => assert.deepEqual(row, full, `${label}: grid row ${index} is whole and lines up`));
  const last = rows.at(-1);
  assert.deepEqual(last, full.slice(0, last.length), `${label}: the last row starts at the first column`);
  return full.length;
}

test("the icon views draw every item once, in order, as one grid of whole rows, also after the list narrows, and the focused cell keeps the focus", async () => {
  for (const view of ["icons", "large-icons"]) {
    await enterInView(view);
    await waitFor(`every ${view} cell drawn`, () => page(
      "return document.querySelectorAll('#file-browser-list .file-browser-item').length === args[0];", [PHOTOS]), 60_000);
    const columns = await checkWholeGrid(view);
    assert.equal(await page(`const cell = document.querySelectorAll('#file-browser-list .file-browser-item')[args[0]];
      cell.focus();
      window.__focusedCell = cell;
      document.querySelector('#file-browser-list').style.width = '520px';
      return document.activeElement === cell;`, [columns + 1]), true, `${view}: a cell of the second grid row has the focus`);
    await waitFor(`the ${view} grid narrower`, () => page(
      "return new Promise((resolve) => requestAnimationFrame(() => resolve(document.querySelector('#file-browser-list').clientWidth < 520)));"));
    const narrower = await checkWholeGrid(`${view}, narrowed`);
    assert.equal(await page("return document.activeElement === window.__focusedCell;"), true,
      `${view}: the focused cell keeps the focus as the grid takes fewer columns`);
    await page("document.querySelector('#file-browser-list').style.removeProperty('width'); return true;");
    assert.ok(narrower < columns, `${view}: fewer columns in the narrower list (${narrower} of ${columns})`);
  }
});

// Scrolls the list so that the fourth group lies more than a view below the
// view (its rows are not displayed), and answers where a marquee starts: in
// the list's left padding near its top (the band then sweeps to the right
// over the rows), with the index of the row beside it, the index of the
// fourth group's first row and the list's bottom edge.
const MARQUEE_START_SCRIPT = `
  const list = document.querySelector('#file-browser-list');
  const rows = [...list.querySelectorAll('.file-browser-item')];
  const group = list.querySelectorAll('.file-browser-group')[3];
  const groupTop = group.getBoundingClientRect().top - list.getBoundingClientRect().top + list.scrollTop;
  list.scrollTop = groupTop - 2 * list.clientHeight - 40;
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const box = list.getBoundingClientRect();
  const y = Math.round(box.top + 20);
  const beside = document.elementFromPoint(box.left + 60, y)?.closest('.file-browser-item');
  return { x: Math.round(box.left + 4), y, bottom: Math.round(box.bottom), groupNear: group.classList.contains('is-near'),
    first: rows.indexOf(beside), groupFirst: rows.indexOf(group.querySelector('.file-browser-item')) };`;

test("a marquee swept down past rows that were away from the view selects every row it crossed", async () => {
  await enterInView("list");
  await waitFor("every row drawn", () => page(
    "return document.querySelectorAll('#file-browser-list .file-browser-item').length === args[0];", [PHOTOS]), 60_000);
  const start = await page(MARQUEE_START_SCRIPT);
  assert.equal(start.groupNear, false, "the fourth group is away from the view when the band starts");
  assert.ok(start.first >= 0, "a row lies beside the band's start");

  // Held at the list's bottom edge, each move scrolls the list a step on.
  await pointer.moveSeen(start);
  pointer.xdotool("mousedown", 1);
  const edge = start.bottom - 6;
  for (let step = 1; step <= 6; step += 1) await pointer.moveSeen({ x: start.x + step * 10, y: start.y + ((edge - start.y) * step) / 6 });
  let scrolledPast = false;
  for (let move = 0; move < 400 && !scrolledPast; move += 1) {
    await pointer.moveSeen({ x: start.x + 60 + (move % 2), y: edge });
    scrolledPast = await page(`const list = document.querySelector('#file-browser-list');
      const row = list.querySelectorAll('.file-browser-item')[args[0] + 20];
      return row.getClientRects().length > 0 && row.getBoundingClientRect().bottom < list.getBoundingClientRect().bottom - 40;`,
    [start.groupFirst]);
  }
  pointer.xdotool("mouseup", 1);
  assert.ok(scrolledPast, "the band scrolled the list past the fourth group's first rows");

  const { selected, last } = await page(`const list = document.querySelector('#file-browser-list');
    const rows = [...list.querySelectorAll('.file-browser-item')];
    const box = list.getBoundingClientRect();
    const under = document.elementFromPoint(box.left + 60, args[0])?.closest('.file-browser-item');
    return { selected: rows.flatMap((row, index) => (row.classList.contains('is-selected') ? [index] : [])), last: rows.indexOf(under) };`,
  [edge]);
  assert.ok(last > start.groupFirst + 20, `the band ends in the fourth group (row ${last})`);
  const expected = Array.from({ length: last - start.first + 1 }, (_, index) => start.first + index);
  assert.deepEqual(selected, expected, `the rows from ${start.first} to ${last} are selected, and no others`);
});

// The middle of the list's vertical scroll bar (outside its client area) at
// `offset` px below the list's top, and the middle of its first row.
const SCROLL_BAR_SCRIPT = `
  const [offset] = args;
  const list = document.querySelector('#file-browser-list');
  const box = list.getBoundingClientRect();
  const barLeft = box.left + list.clientLeft + list.clientWidth;
  const barRight = box.right - parseFloat(getComputedStyle(list).borderRightWidth);
  const row = list.querySelector('.file-browser-item').getBoundingClientRect();
  return { bar: { x: Math.round((barLeft + barRight) / 2), y: Math.round(box.top + offset) }, barWidth: barRight - barLeft,
    row: { x: Math.round(row.left + row.width / 2), y: Math.round(row.top + row.height / 2) } };`;

test("a press and drag on the list's scroll bar scrolls the list and keeps the selection, in every view", async () => {
  for (const view of ["list", "icons"]) {
    await enterInView(view);
    await page("document.querySelector('#file-browser-list').scrollTop = 0; return true;");
    const { bar, barWidth, row } = await page(SCROLL_BAR_SCRIPT, [6]);
    assert.ok(barWidth > 4, `${view}: the list has a scroll bar beside its rows (${barWidth} px wide)`);
    await pointer.moveSeen(row);
    pointer.xdotool("keydown", "ctrl", "click", 1, "keyup", "ctrl");
    await waitFor(`${view}: the first photo selected`, () => page(
      "return [...document.querySelectorAll('#file-browser-list .file-browser-item.is-selected')].map((item) => item.dataset.path);"
    ).then((paths) => paths.length === 1 && paths[0] === path.join(folder, photoName(0))));

    await pointer.moveSeen(bar);
    pointer.xdotool("mousedown", 1);
    // The page hears of no pointer move while the scroll bar drags.
    const placed = await pointer.windowPlace();
    for (let step = 1; step <= 5; step += 1) pointer.xdotool("mousemove", placed.viewX + bar.x, placed.viewY + bar.y + step * 20);
    await waitFor(`${view}: the list scrolled by the drag`, () => page(
      "return document.querySelector('#file-browser-list').scrollTop > 0;"), 5_000);
    const during = await page(`return { box: document.querySelector('.fs-marquee-box') !== null,
      selected: [...document.querySelectorAll('#file-browser-list .file-browser-item.is-selected')].map((item) => item.dataset.path) };`);
    pointer.xdotool("mouseup", 1);
    assert.deepEqual(during, { box: false, selected: [path.join(folder, photoName(0))] },
      `${view}: no band was drawn and the selection stayed`);
  }
});
