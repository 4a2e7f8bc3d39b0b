// A first start on a screen smaller than the standard window: the window is
// fitted into the screen's work area and centred there, so that its title
// bar and its buttons can be reached; a later start keeps it there. A later
// start also keeps a saved corner only where the whole window fits.
import assert from "node:assert/strict";
import { test } from "node:test";
import { reloadMainPageWith, startAppUnderWindowManager, waitForMainPage } from "./lib/harness.mjs";
import { waitFor } from "./lib/processes.mjs";

const WINDOW_MODULE = "/assets/window-ByeW4p_v.js";

// The window as the shell reports it: inner size (logical), outer position
// and outer size (physical).
async function windowState(app) {
  const answer = await app.evaluate(
    `const { getCurrentWindow } = await import(args[0]);
     const w = getCurrentWindow();
     const [inner, outer, scale, position] =
       await Promise.all([w.innerSize(), w.outerSize(), w.scaleFactor(), w.outerPosition()]);
     return { width: Math.round(inner.width / scale), height: Math.round(inner.height / scale),
              x: position.x, y: position.y, outerWidth: outer.width, outerHeight: outer.height };`,
    [WINDOW_MODULE],
  );
  if ("error" in answer) throw new Error(answer.error);
  return answer.value;
}

// The window's corner and inner size are those of `box`.
function sameBox(state, box) {
  return state.x === box.x && state.y === box.y && state.width === box.width && state.height === box.height;
}

const cases = [
  { screen: { width: 960, height: 640 }, placed: { x: 0, y: 0, width: 960, height: 640 } },
  { screen: { width: 1366, height: 768 }, placed: { x: 43, y: 0, width: 1280, height: 768 } },
];

for (const { screen, placed } of cases) {
  test(`on a ${screen.width} × ${screen.height} screen the standard window is fitted and centred`, async () => {
    const app = await startAppUnderWindowManager({ screen, ready: waitForMainPage });
    try {
      const isPlaced = (state) => sameBox(state, placed);
      let state;
      await waitFor(`the window at ${JSON.stringify(placed)}`, async () => isPlaced((state = await windowState(app))));
      assert.ok(state.x + state.outerWidth <= screen.width && state.y + state.outerHeight <= screen.height,
        `the window reaches past the screen: ${JSON.stringify(state)}`);

      // A later start restores the saved corner and fits the startup size
      // again into a window made smaller meanwhile.
      await waitFor("the saved position", async () => {
        const saved = JSON.parse((await app.evaluate("return localStorage.getItem('videoplayer.windowPosition.v1');")).value);
        return saved?.x === placed.x && saved?.y === placed.y;
      });
      await app.evaluate(
        `const { getCurrentWindow } = await import(args[0]);
         await getCurrentWindow().setSize({ type: "Logical", width: 800, height: 500 });`,
        [WINDOW_MODULE],
      );
      await waitFor("the smaller window", async () => (await windowState(app)).width === 800);
      await reloadMainPageWith(app, {});
      await waitFor(`the window again at ${JSON.stringify(placed)}`, async () => isPlaced((state = await windowState(app))));
    } finally {
      await app.stop();
    }
  });
}

// A later start with a saved corner: kept where the whole window fits there,
// otherwise moved the least distance into the work area, a startup size
// larger than the area cut down to it first. Each screen's cases run one
// after another in one application, through page reloads.
const restoreCases = [
  {
    screen: { width: 960, height: 640 },
    corners: [
      { what: "near the bottom-right corner", size: "small", corner: { x: 900, y: 600 },
        placed: { x: 0, y: 0, width: 960, height: 640 } },
      { what: "above and left of the screen", size: "small", corner: { x: -20, y: -20 },
        placed: { x: 0, y: 0, width: 960, height: 640 } },
    ],
  },
  {
    screen: { width: 1920, height: 1080 },
    corners: [
      { what: "the extra large size with its corner inside", size: "xlarge", corner: { x: 100, y: 100 },
        placed: { x: 0, y: 0, width: 1920, height: 1080 } },
      { what: "the whole window on the screen", size: "medium", corner: { x: 200, y: 100 },
        placed: { x: 200, y: 100, width: 1280, height: 860 } },
      { what: "past the right edge only", size: "medium", corner: { x: 1000, y: 50 },
        placed: { x: 640, y: 50, width: 1280, height: 860 } },
      { what: "the title bar above the top", size: "medium", corner: { x: 300, y: -20 },
        placed: { x: 300, y: 0, width: 1280, height: 860 } },
      { what: "near the bottom-right corner", size: "small", corner: { x: 1860, y: 1040 },
        placed: { x: 960, y: 440, width: 960, height: 640 } },
    ],
  },
];

const AWAY = { x: 37, y: 23, width: 800, height: 500 };

for (const { screen, corners } of restoreCases) {
  test(`on a ${screen.width} × ${screen.height} screen a saved corner is kept only where the whole window fits`, async () => {
    const app = await startAppUnderWindowManager({ screen, ready: waitForMainPage });
    try {
      for (const { what, size, corner, placed } of corners) {
        // The window first goes elsewhere, so a start that leaves it alone
        // cannot pass for one that placed it.
        await app.evaluate(
          `const { getCurrentWindow } = await import(args[0]);
           const w = getCurrentWindow();
           await w.setSize({ type: "Logical", width: args[1].width, height: args[1].height });
           await w.setPosition({ type: "Physical", x: args[1].x, y: args[1].y });`,
          [WINDOW_MODULE, AWAY],
        );
        await waitFor(`${what}: the window away at ${JSON.stringify(AWAY)}`,
          async () => sameBox(await windowState(app), AWAY));
        await reloadMainPageWith(app, {
          "videoplayer.windowSize.v2": JSON.stringify({ mode: "preset", id: size }),
          "videoplayer.windowPosition.v1": JSON.stringify(corner),
        });
        let state;
        try {
          await waitFor(`${what}: the window at ${JSON.stringify(placed)}`,
            async () => sameBox((state = await windowState(app)), placed));
        } catch (error) {
          throw new Error(`${error.message}; saved corner ${JSON.stringify(corner)}, window ${JSON.stringify(state)}`);
        }
      }
    } finally {
      await app.stop();
    }
  });
}
