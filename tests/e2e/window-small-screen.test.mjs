// A first start on a screen smaller than the standard window: the window is
// fitted into the screen's work area and centred there, so that its title
// bar and its buttons can be reached; a later start keeps it there. A later
// start also keeps a saved corner only where the whole window fits, and a
// size preset applied from the settings places the window the same way.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { appBinary, reloadMainPageWith, startApp, startAppUnderWindowManager, waitForMainPage } from "./lib/harness.mjs";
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

// Applying a size preset from the settings dialog places the window as a
// start does: its corner stays where the window still fits at the new size,
// otherwise the window is moved the least into the work area, so that the
// page's buttons and its bottom row stay on the screen. Each case runs under
// the window manager and without one: a window manager may push a window
// that grows past an edge back itself, while without one nothing but the
// shell moves it (and GTK's frame is left there, as at every start without
// a window manager). Under this window manager a window flush with the
// bottom edge may be pushed up by GTK's title row, so the case that ends
// there runs without one only.
const applyCases = [
  { what: "Standard after Small, from (40, 60)", screen: { width: 1024, height: 768 }, windowManagers: [true, false],
    started: { x: 0, y: 0, width: 1024, height: 768 }, first: "small", from: { x: 40, y: 60, width: 960, height: 640 },
    preset: "medium", placed: { x: 0, y: 0, width: 1024, height: 768 } },
  { what: "Extra large from (315, 110)", screen: { width: 1920, height: 1080 }, windowManagers: [true, false],
    started: { x: 320, y: 110, width: 1280, height: 860 }, from: { x: 315, y: 110, width: 1280, height: 860 },
    preset: "xlarge", placed: { x: 0, y: 0, width: 1920, height: 1080 } },
  { what: "Large from (576, 216)", screen: { width: 1920, height: 1080 }, windowManagers: [false],
    started: { x: 320, y: 110, width: 1280, height: 860 }, from: { x: 576, y: 216, width: 1280, height: 860 },
    preset: "large", placed: { x: 320, y: 180, width: 1600, height: 900 } },
];

// GTK keeps a 1 px row for the empty title bar above the page, in the X
// window; no placement counts it, a start's neither.
const TITLE_ROW = 1;

async function page(app, script, args = []) {
  const answer = await app.evaluate(script, args);
  if ("error" in answer) throw new Error(answer.error);
  return answer.value;
}

// Chooses a preset in the settings dialog and applies it.
async function applyPreset(app, id) {
  await page(app,
    `document.querySelector("#settings-button").click();
     document.querySelector('input[name="window-size"][value="' + args[0] + '"]').click();
     document.querySelector("#settings-apply").click();
     return true;`,
    [id]);
  await waitFor(`the settings dialog closed after applying ${id}`,
    () => page(app, "return document.querySelector('#settings-overlay').hidden;"));
}

async function moveWindow(app, corner) {
  await page(app,
    `const { getCurrentWindow } = await import(args[0]);
     await getCurrentWindow().setPosition({ type: "Physical", x: args[1].x, y: args[1].y });
     return true;`,
    [WINDOW_MODULE, corner]);
}

// Screen boxes of the page's close button and its bottom row (the file
// browser's status line).
function pageParts(app) {
  return page(app,
    `const { getCurrentWindow } = await import(args[0]);
     const origin = await getCurrentWindow().innerPosition();
     const box = (selector) => {
       const r = document.querySelector(selector).getBoundingClientRect();
       return { left: origin.x + r.left, top: origin.y + r.top, right: origin.x + r.right, bottom: origin.y + r.bottom };
     };
     return { close: box("#window-close"), bottomRow: box("#file-browser-status") };`,
    [WINDOW_MODULE]);
}

// The main window's X window (its role is the window's label) at root
// coordinates, whatever window manager frame holds it.
function xWindowBox(app) {
  const env = { ...process.env, DISPLAY: app.display };
  const run = (command, args) => execFileSync(command, args, { env }).toString();
  const ids = run("xdotool", ["search", "--onlyvisible", "--classname", path.basename(appBinary())]).trim().split("\n");
  const id = ids.find((candidate) => run("xprop", ["-id", candidate, "WM_WINDOW_ROLE"]).includes('"main"'));
  assert.ok(id, "no X window with the role main");
  const info = run("xwininfo", ["-id", id]);
  const field = (name) => Number(info.match(new RegExp(`${name}:\\s+(-?\\d+)`))[1]);
  return { x: field("Absolute upper-left X"), y: field("Absolute upper-left Y"), width: field("Width"), height: field("Height") };
}

for (const { what, screen, windowManagers, started, first, from, preset, placed } of applyCases) {
  for (const windowManager of windowManagers) {
    test(`on a ${screen.width} × ${screen.height} screen ${windowManager ? "under" : "without"} a window manager, ${what}: the applied size lies on the screen`, async () => {
      const app = windowManager ? await startOn(screen) : await startApp({ screen });
      try {
        // The start's own placing comes first, so that it cannot undo a later step.
        await waitFor(`the first start's window at ${JSON.stringify(started)}`,
          async () => sameBox(await windowState(app), started));
        if (first) await applyPreset(app, first);
        await moveWindow(app, from);
        await waitFor(`the window at ${JSON.stringify(from)}`, async () => sameBox(await windowState(app), from));
        await applyPreset(app, preset);
        let state;
        try {
          await waitFor(`the window at ${JSON.stringify(placed)}`, async () => sameBox((state = await windowState(app)), placed));
        } catch (error) {
          throw new Error(`${error.message}; window ${JSON.stringify(state)}`);
        }
        const { close, bottomRow } = await pageParts(app);
        const where = JSON.stringify({ close, bottomRow });
        assert.ok(close.left >= 0 && close.top >= 0 && close.right <= screen.width && close.bottom <= screen.height,
          `the close button is off the screen: ${where}`);
        assert.ok(bottomRow.top >= 0 && (bottomRow.top + bottomRow.bottom) / 2 <= screen.height,
          `the bottom row is off the screen: ${where}`);
        if (windowManager) {
          const x = xWindowBox(app);
          assert.ok(x.x >= 0 && x.y >= 0 && x.x + x.width <= screen.width && x.y + x.height <= screen.height + TITLE_ROW,
            `the X window reaches past the screen: ${JSON.stringify(x)}`);
        }
      } finally {
        await app.stop();
      }
    });
  }
}
