// A first start on a screen smaller than the standard window: the window is
// fitted into the screen's work area and centred there, so that its title
// bar and its buttons can be reached; a later start keeps it there. A later
// start also keeps a saved corner only where the whole window fits.
import assert from "node:assert/strict";
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { reloadMainPageWith, startAppUnderWindowManager, waitForMainPage } from "./lib/harness.mjs";
import { waitFor } from "./lib/processes.mjs";

const WINDOW_MODULE = "/assets/window-ByeW4p_v.js";

// Without a compositor GTK draws a 5 px resize frame around the window, and
// the window manager of these tests, which knows nothing of it, keeps that
// frame on the screen: a window that fills the screen is pushed 5 px in or
// not, depending on how GTK happens to split its move and resize requests.
// The user's GTK style takes the frame away, so the window the window manager
// sees is the one the shell places.
async function withoutGtkFrame(profile) {
  const folder = path.join(profile.env.XDG_CONFIG_HOME, "gtk-3.0");
  await mkdir(folder, { recursive: true });
  await writeFile(path.join(folder, "gtk.css"), ".solid-csd decoration { padding: 0; border-width: 0; }\n");
}

function startOn(screen) {
  return startAppUnderWindowManager({ screen, prepare: withoutGtkFrame, ready: waitForMainPage });
}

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
    const app = await startOn(screen);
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
    started: { x: 0, y: 0, width: 960, height: 640 },
    corners: [
      { what: "near the bottom-right corner", size: { width: 800, height: 500 }, corner: { x: 900, y: 600 },
        placed: { x: 160, y: 140, width: 800, height: 500 } },
      { what: "above and left of the screen", size: { width: 800, height: 500 }, corner: { x: -20, y: -20 },
        placed: { x: 0, y: 0, width: 800, height: 500 } },
      { what: "the standard size, larger than the screen", size: "medium", corner: { x: 100, y: 100 },
        placed: { x: 0, y: 0, width: 960, height: 640 } },
    ],
  },
  {
    screen: { width: 1920, height: 1080 },
    started: { x: 320, y: 110, width: 1280, height: 860 },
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

// Where the window waits before each start under test. It waits there at
// the size that start gives it, where that leaves it room to be away, so the
// start only moves it. A start that also resizes leaves part of the placing
// to this window manager, which pushes a window that grows past an edge back
// onto the screen: after a move that made it flush with the bottom edge, it
// pushes it up by the 1 px row GTK keeps for the empty title bar.
function awayBox(screen, placed) {
  const box = { x: 37, y: 23, width: placed.width, height: placed.height };
  const hasRoom = box.x + box.width < screen.width && box.y + box.height < screen.height;
  return hasRoom ? box : { ...box, width: 800, height: 500 };
}

// Reloads the main page with a saved corner and a startup size: a preset's
// name or a custom width and height.
function startWith(app, corner, size) {
  const setting = typeof size === "string" ? { mode: "preset", id: size } : { mode: "custom", ...size };
  return reloadMainPageWith(app, {
    "videoplayer.windowSize.v2": JSON.stringify(setting),
    "videoplayer.windowPosition.v1": JSON.stringify({ x: corner.x, y: corner.y }),
  });
}

for (const { screen, started, corners } of restoreCases) {
  test(`on a ${screen.width} × ${screen.height} screen a saved corner is kept only where the whole window fits`, async () => {
    const app = await startOn(screen);
    try {
      // The first start centres the standard window; a reload before then
      // could leave that call to come after the next start's.
      await waitFor(`the first start's window at ${JSON.stringify(started)}`,
        async () => sameBox(await windowState(app), started));
      for (const { what, size, corner, placed } of corners) {
        // A start first restores the window elsewhere, so a start that
        // leaves it alone cannot pass for one that placed it.
        const away = awayBox(screen, placed);
        await startWith(app, away, { width: away.width, height: away.height });
        await waitFor(`${what}: the window away at ${JSON.stringify(away)}`,
          async () => sameBox(await windowState(app), away));
        await startWith(app, corner, size);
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
