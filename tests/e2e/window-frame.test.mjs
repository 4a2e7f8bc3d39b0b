// The player window's startup size and position under a window manager: the
// stored preset or custom size is applied at every page start, the main
// window's position is saved while it moves and restored when it still lies
// on a monitor, and the page's maximize button follows the window.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { SCREEN, reloadMainPageWith, startAppUnderWindowManager, waitForMainPage } from "./lib/harness.mjs";
import { waitFor } from "./lib/processes.mjs";

const WINDOW_MODULE = "/assets/window-ByeW4p_v.js";

let app;

before(async () => {
  app = await startAppUnderWindowManager({ ready: waitForMainPage });
});

after(async () => {
  await app?.stop();
});

async function page(script, args = []) {
  const answer = await app.evaluate(script, args);
  if ("error" in answer) throw new Error(answer.error);
  return answer.value;
}

// The window as the shell reports it: inner size (logical) and outer position.
function windowState() {
  return page(
    `const { getCurrentWindow } = await import(args[0]);
     const w = getCurrentWindow();
     const [size, scale, position, maximized] =
       await Promise.all([w.innerSize(), w.scaleFactor(), w.outerPosition(), w.isMaximized()]);
     return { width: Math.round(size.width / scale), height: Math.round(size.height / scale),
              x: position.x, y: position.y, maximized };`,
    [WINDOW_MODULE],
  );
}

async function waitForSize(width, height) {
  await waitFor(`a ${width} × ${height} window`, async () => {
    const state = await windowState();
    return state.width === width && state.height === height;
  });
}

const storedPosition = () => page("return JSON.parse(localStorage.getItem('videoplayer.windowPosition.v1'));");

test("a first start is 1280 × 860, centred, and its position is saved", async () => {
  await waitForSize(1280, 860);
  const state = await windowState();
  assert.ok(Math.abs(state.x - (SCREEN.width - 1280) / 2) <= 30, `x ${state.x}`);
  assert.ok(Math.abs(state.y - (SCREEN.height - 860) / 2) <= 60, `y ${state.y}`);
  await waitFor("the saved position", async () => {
    const saved = await storedPosition();
    return saved?.x === state.x && saved?.y === state.y;
  });
});

test("the stored size applies at start: v2 custom (raised to the minimum), else the v1 preset", async () => {
  await reloadMainPageWith(app, { "videoplayer.windowSize.v2": JSON.stringify({ mode: "custom", width: 1000, height: 700 }) });
  await waitForSize(1000, 700);

  await reloadMainPageWith(app, { "videoplayer.windowSize.v2": JSON.stringify({ mode: "custom", width: 500, height: 300 }) });
  await waitForSize(760, 480);

  await reloadMainPageWith(app, { "videoplayer.windowSize.v2": null, "videoplayer.windowSize.v1": "small" });
  await waitForSize(960, 640);
  assert.equal(await page("return localStorage.getItem('videoplayer.windowSize.v1');"), "small");
  assert.equal(await page("return localStorage.getItem('videoplayer.windowSize.v2');"), null);
});

const isCentred = (state, width, height) =>
  Math.abs(state.x - (SCREEN.width - width) / 2) <= 30 &&
  Math.abs(state.y - (SCREEN.height - height) / 2) <= 60;

test("a saved position on a monitor is restored; one off every monitor is centred", async () => {
  await reloadMainPageWith(app, { "videoplayer.windowPosition.v1": JSON.stringify({ x: 40, y: 30 }) });
  await waitFor("the restored position", async () => {
    const state = await windowState();
    return state.x === 40 && state.y === 30;
  });

  await reloadMainPageWith(app, { "videoplayer.windowPosition.v1": JSON.stringify({ x: 1590, y: 990 }) });
  await waitFor("the centred window", async () => isCentred(await windowState(), 960, 640));
});

// Centring right after a resize must use the new size, which may not have
// reached the window manager yet.
test("a window resized at start is centred with its new size", async () => {
  await reloadMainPageWith(app, {
    "videoplayer.windowSize.v1": null,
    "videoplayer.windowPosition.v1": JSON.stringify({ x: 1590, y: 990 }),
  });
  await waitForSize(1280, 860);
  await waitFor("the centred window", async () => isCentred(await windowState(), 1280, 860));
});

test("moving the window saves its position 200 ms after the move", async () => {
  await page(
    `const { getCurrentWindow } = await import(args[0]);
     const { PhysicalPosition } = await import("/assets/dpi-DnSnTnxP.js");
     await getCurrentWindow().setPosition(new PhysicalPosition(120, 90));
     return true;`,
    [WINDOW_MODULE],
  );
  await waitFor("the saved move", async () => {
    const saved = await storedPosition();
    return saved?.x === 120 && saved?.y === 90;
  });
});

test("the maximize button toggles the window and its own label", async () => {
  const label = () =>
    page("return [document.body.classList.contains('is-window-maximized'), document.querySelector('#window-maximize').getAttribute('aria-label')];");
  const before = await label();
  assert.equal(before[0], false);
  await page("document.querySelector('#window-maximize').click(); return true;");
  await waitFor("the maximized window", async () => (await label())[0] === true);
  assert.equal((await windowState()).maximized, true);
  assert.notEqual((await label())[1], before[1]);
  await app.screenshot("window-maximized");

  await page("document.querySelector('#window-maximize').click(); return true;");
  await waitFor("the restored window", async () => (await label())[0] === false);
  assert.deepEqual(await label(), before);
});
