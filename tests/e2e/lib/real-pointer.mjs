// The real pointer (xdotool on the test's display, under a window manager)
// and the window's place on the screen, for tests where a press must reach
// the page rather than the window's drag strip or the window manager.
import { execFileSync } from "node:child_process";
import { waitFor } from "./processes.mjs";

const WINDOW_MODULE = "/assets/window-ByeW4p_v.js";

// page(script, args) runs a script in the main page and answers its value.
export function realPointerTools(getApp, page) {
  const xdotool = (...args) => execFileSync("xdotool", args.map(String), { env: { ...process.env, DISPLAY: getApp().display } });

  // The window's outer corner and the web view's corner on the screen.
  const windowPlace = () => page(
    `const { getCurrentWindow } = await import(args[0]);
     const w = getCurrentWindow();
     const [outer, inner] = await Promise.all([w.outerPosition(), w.innerPosition()]);
     return { x: outer.x, y: outer.y, viewX: inner.x, viewY: inner.y };`,
    [WINDOW_MODULE]);

  // The window's place once two readings in a row agree.
  async function windowAtRest() {
    let placed = await windowPlace();
    await waitFor("the window at rest", async () => {
      const now = await windowPlace();
      const same = JSON.stringify(now) === JSON.stringify(placed);
      placed = now;
      return same;
    });
    return placed;
  }

  const sameWindowPlace = async (placed) => JSON.stringify(await windowPlace()) === JSON.stringify(placed);

  // Presses at the page point `from` of a window at `placed`, moves in six
  // steps to `to` and lets go there.
  function drag(placed, from, to) {
    const screen = ({ x, y }) => [Math.round(placed.viewX + x), Math.round(placed.viewY + y)];
    xdotool("mousemove", ...screen(from));
    xdotool("mousedown", 1);
    for (let step = 1; step <= 6; step += 1) {
      xdotool("mousemove", ...screen({ x: from.x + ((to.x - from.x) * step) / 6, y: from.y + ((to.y - from.y) * step) / 6 }));
    }
    xdotool("mouseup", 1);
  }

  // Moves the pointer to a page point and waits until the page has seen it
  // there. Input reaches the page in order, so by then the page has also
  // handled every press, release and key sent before. The window's place is
  // read for every move: on a loaded machine the window manager may still
  // place the window after the page has loaded.
  async function moveSeen({ x, y }) {
    await page(`if (!window.__e2eSeesMoves) {
        window.__e2eSeesMoves = true;
        addEventListener('pointermove', (event) => {
          window.__e2eLastMove = [event.clientX, event.clientY, event.screenX, event.screenY];
        }, true);
      }
      return true;`);
    const point = [Math.round(x), Math.round(y)];
    const placed = await windowPlace();
    const screen = [placed.viewX + point[0], placed.viewY + point[1]];
    xdotool("mousemove", ...screen);
    let seen = null;
    await waitFor(`the pointer at ${point.join(", ")}`, async () => {
      seen = await page("return window.__e2eLastMove ?? null;");
      return seen !== null && seen[2] === screen[0] && seen[3] === screen[1];
    });
    if (seen[0] !== point[0] || seen[1] !== point[1]) {
      throw new Error(`the window moved while the pointer went to ${point.join(", ")}: the page saw ${seen[0]}, ${seen[1]}`);
    }
  }

  // A drag from one page point to another, each step seen by the page.
  async function dragSeen(from, to) {
    await moveSeen(from);
    xdotool("mousedown", 1);
    for (let step = 1; step <= 6; step += 1) {
      await moveSeen({ x: from.x + ((to.x - from.x) * step) / 6, y: from.y + ((to.y - from.y) * step) / 6 });
    }
    xdotool("mouseup", 1);
  }

  return { xdotool, windowPlace, windowAtRest, sameWindowPlace, drag, moveSeen, dragSeen };
}
