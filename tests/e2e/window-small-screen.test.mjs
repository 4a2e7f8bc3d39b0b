// A first start on a screen smaller than the standard window: the window is
// fitted into the screen's work area and centred there, so that its title
// bar and its buttons can be reached; a later start keeps it there.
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

const cases = [
  { screen: { width: 960, height: 640 }, placed: { x: 0, y: 0, width: 960, height: 640 } },
  { screen: { width: 1366, height: 768 }, placed: { x: 43, y: 0, width: 1280, height: 768 } },
];

for (const { screen, placed } of cases) {
  test(`on a ${screen.width} × ${screen.height} screen the standard window is fitted and centred`, async () => {
    const app = await startAppUnderWindowManager({ screen, ready: waitForMainPage });
    try {
      const isPlaced = (state) =>
        state.width === placed.width && state.height === placed.height &&
        state.x === placed.x && state.y === placed.y;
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
