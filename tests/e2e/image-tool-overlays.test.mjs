// Every image tool's overlay in the shell, at the standard window on small
// screens, with the real pointer under a window manager: the window's drag
// strip and buttons lie over the stage's top, and each tool keeps its picture
// and its controls below them, also when its bar grows by a few lines of
// text. A press and drag that starts on the top row of the image search's
// frame draws a selection and leaves the window where it was.
import assert from "node:assert/strict";
import path from "node:path";
import { test } from "node:test";
import { startAppUnderWindowManager, waitForMainPage } from "./lib/harness.mjs";
import { ffmpeg } from "./lib/fixtures.mjs";
import { imagePageTools } from "./lib/image-tools-page.mjs";
import { waitFor } from "./lib/processes.mjs";
import { realPointerTools } from "./lib/real-pointer.mjs";

const DRAG = 60;
const TOOLS = ["crop", "rotate", "transparent", "convert", "resize"];
// Three lines of text added to a tool's bar, as a wrapped line or a taller
// font would make it.
const EXTRA_LINES = "A longer line of text in the tool's bar. ".repeat(12);

const screens = [
  { width: 800, height: 600, page: { width: 800, height: 600 } },
  { width: 1366, height: 768, page: { width: 1280, height: 768 } },
];

// Where an open overlay's picture (or, for the tools without one, its panel)
// and its controls lie against the window's frame: the lowest edge of the
// drag strip, the window buttons and the back button; what the top row of
// the picture hands a press to; and whether the controls lie inside the
// overlay's box.
const MEASURE = `
  const overlay = document.querySelector(args[0]);
  const shown = (element) => element.getClientRects().length > 0;
  const frame = [...document.querySelectorAll('.window-drag, .window-controls, #media-back')].filter(shown);
  const frameBottom = Math.max(...frame.map((element) => element.getBoundingClientRect().bottom));
  const picture = (overlay.querySelector('canvas') ?? overlay.querySelector('.image-tool-panel')).getBoundingClientRect();
  const controls = [...overlay.querySelectorAll('button, input')].filter(shown).map((element) => element.getBoundingClientRect());
  const box = overlay.getBoundingClientRect();
  const y = Math.ceil(picture.top);
  const topRow = [picture.left + 2, (picture.left + picture.right) / 2, picture.right - 2]
    .map((x) => overlay.contains(document.elementFromPoint(x, y)));
  return {
    pictureBelowFrame: picture.top >= frameBottom,
    controlsBelowFrame: Math.min(...controls.map((r) => r.top)) >= frameBottom,
    topRowInOverlay: topRow.every(Boolean),
    controlsInBox: Math.max(...controls.map((r) => r.bottom)) <= box.bottom + 0.5,
    frameBottom, pictureTop: picture.top,
  };`;

for (const screen of screens) {
  test(`on a ${screen.width} × ${screen.height} screen every image tool lies below the window's frame, and the image search selects from its top row`, async () => {
    let picture;
    let video;
    const app = await startAppUnderWindowManager({
      screen,
      prepare: async (profile) => {
        picture = path.join(profile.root, "tall.jpg");
        video = path.join(profile.root, "wide.mp4");
        ffmpeg("-f", "lavfi", "-i", "testsrc2=size=3000x4000", "-frames:v", "1", "-q:v", "4", picture);
        ffmpeg("-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25", "-t", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", video);
      },
      ready: waitForMainPage,
    });
    try {
      const { page, openImage, openVideo, press } = imagePageTools(() => app);
      const { windowAtRest, sameWindowPlace, drag } = realPointerTools(() => app, page);
      await waitFor("the standard window fitted to the screen", () =>
        page("return innerWidth === args[0] && innerHeight === args[1];", [screen.page.width, screen.page.height]));

      // The image search over a paused 16:9 video: a drag from the frame's
      // top row, in its middle and in the column of the window buttons.
      await openVideo(video);
      await press("#image-search-button");
      await waitFor("the image search", () =>
        page("return !document.querySelector('#image-search-overlay').hidden && document.querySelector('#image-search-canvas').clientWidth > 0;"), 30_000);
      const starts = await page(
        `const frame = document.querySelector('#image-search-canvas').getBoundingClientRect();
         const buttons = document.querySelector('.window-controls').getBoundingClientRect();
         const y = Math.ceil(frame.top);
         const middle = Math.round((frame.left + frame.right) / 2);
         const underButtons = Math.round(Math.min(frame.right - 4, Math.max(frame.left + 4, buttons.left + 17)));
         return [{ where: 'middle', x: middle, y }, { where: 'below the window buttons', x: underButtons, y }];`);
      const outcomes = [];
      for (const start of starts) {
        const placed = await windowAtRest();
        const towards = start.x > screen.page.width / 2 ? -DRAG : DRAG;
        drag(placed, start, { x: start.x + towards, y: start.y + DRAG });
        let selected = true;
        try {
          await waitFor(`the selection from the ${start.where}`, () => page(
            `const selection = document.querySelector('#image-search-selection');
             const r = selection.getBoundingClientRect();
             return !selection.hidden && Math.abs(r.top - args[0]) <= 2 && Math.abs(r.height - args[1]) <= 3;`,
            [start.y, DRAG]), 10_000);
        } catch {
          selected = false;
        }
        outcomes.push({ where: start.where, selected, windowStayed: await sameWindowPlace(placed) });
      }
      assert.deepEqual(outcomes, starts.map(({ where }) => ({ where, selected: true, windowStayed: true })));
      await press("#image-search-cancel");
      await waitFor("the image search closed", () => page("return document.querySelector('#image-search-overlay').hidden;"));

      // A picture as tall as each tool allows, with its own bar and with
      // three more lines in it.
      await openImage(picture);
      const placements = [];
      for (const tool of TOOLS) {
        const overlay = `#image-${tool}-overlay`;
        await press(`#image-${tool}-button`);
        await waitFor(`the ${tool} tool`, () => page(
          `const overlay = document.querySelector(args[0]);
           const canvas = overlay.querySelector('canvas');
           return !overlay.hidden && (!canvas || canvas.clientHeight > 0);`, [overlay]), 30_000);
        const own = await page(MEASURE, [overlay]);
        await page(
          `const extra = document.createElement('p');
           extra.className = 'image-tool-text e2e-extra-lines';
           extra.textContent = args[1];
           document.querySelector(args[0]).querySelector('.image-tool-bar, .image-tool-panel').prepend(extra);
           return true;`, [overlay, EXTRA_LINES]);
        const grown = await page(MEASURE, [overlay]);
        await page("document.querySelector('.e2e-extra-lines').remove(); return true;");
        placements.push({ tool, bar: "own", ...own }, { tool, bar: "three lines taller", ...grown, controlsInBox: null });
        await press(`#image-${tool}-cancel`);
        await waitFor(`the ${tool} tool closed`, () => page("return document.querySelector(args[0]).hidden;", [overlay]));
      }
      const facts = ({ tool, bar, pictureBelowFrame, controlsBelowFrame, topRowInOverlay, controlsInBox }) =>
        ({ tool, bar, pictureBelowFrame, controlsBelowFrame, topRowInOverlay, controlsInBox });
      assert.deepEqual(placements.map(facts), TOOLS.flatMap((tool) => [
        { tool, bar: "own", pictureBelowFrame: true, controlsBelowFrame: true, topRowInOverlay: true, controlsInBox: true },
        { tool, bar: "three lines taller", pictureBelowFrame: true, controlsBelowFrame: true, topRowInOverlay: true, controlsInBox: null },
      ]), JSON.stringify(placements));
    } finally {
      await app.stop();
    }
  });
}
