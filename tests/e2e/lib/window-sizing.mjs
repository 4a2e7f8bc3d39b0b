// Sizing the main window from its page and waiting for the page's layout to
// follow: for tests that look at the layout at several window sizes.
import { waitFor } from "./processes.mjs";

const WINDOW_MODULE = "/assets/window-ByeW4p_v.js";

// `page(script, args)` runs a script in the main page and answers its value.
export function windowSizing(page) {
  async function windowCall(operation, value) {
    return page(
      `const { getCurrentWindow } = await import(args[0]);
       const w = getCurrentWindow();
       return args[1] === "maximized" ? await w.isMaximized()
            : args[1] === "toggle" ? (await w.toggleMaximize(), true)
            : args[1] === "unmaximize" ? (await w.unmaximize(), true)
            : (await w.setSize({ width: args[2].width, height: args[2].height }), true);`,
      [WINDOW_MODULE, operation, value ?? null],
    );
  }

  // The page is told of a new size, or of a scroll that a new layout made,
  // in a later frame than the change: waits until no `type` event came at
  // `selector` (the window when null) for 300 ms.
  async function eventsOver(type, selector = null) {
    await page(
      `const [type, selector] = args;
       const target = selector === null ? window : document.querySelector(selector);
       let last = performance.now();
       const seen = () => (last = performance.now());
       target.addEventListener(type, seen);
       try {
         do await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50)));
         while (performance.now() - last < 300);
       } finally {
         target.removeEventListener(type, seen);
       }
       return true;`,
      [type, selector]);
  }

  // `size` is {width, height} or {maximise: true}.
  async function applySize(size) {
    if (await windowCall("maximized")) {
      await windowCall("unmaximize");
      await waitFor("the window unmaximised", async () => !(await windowCall("maximized")));
    }
    if (size.maximise) {
      await windowCall("toggle");
      await waitFor("the window maximised", async () => await windowCall("maximized"));
      await waitFor("the maximised page", () => page("return innerWidth >= 1500 && innerHeight >= 900;"));
    } else {
      await windowCall("size", size);
      await waitFor(`a ${size.width} × ${size.height} page`, () =>
        page("return innerWidth === args[0] && innerHeight === args[1];", [size.width, size.height]));
    }
    await eventsOver("resize");
  }

  // Waits for the layout to settle: two animation frames without a change
  // of the watched element's box.
  async function settled(selector) {
    await page(
      `const target = document.querySelector(args[0]);
       let last = "";
       for (let i = 0; i < 40; i += 1) {
         await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
         const r = target ? target.getBoundingClientRect() : { left: 0, top: 0, width: 0, height: 0 };
         const now = [r.left, r.top, r.width, r.height].join();
         if (now === last) return true;
         last = now;
       }
       return false;`,
      [selector],
    );
  }

  return { applySize, eventsOver, settled };
}
