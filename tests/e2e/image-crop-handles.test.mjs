// The crop selection's top handles with the real pointer under a window
// manager, at the standard window on small screens, where a picture as tall
// as the crop dialog allows reaches up to the window's drag strip and
// buttons: a press and drag on each top handle moves the selection's top
// edge and leaves the window where it was, and the strip above the picture
// still moves the window.
import assert from "node:assert/strict";
import path from "node:path";
import { test } from "node:test";
import { startAppUnderWindowManager, waitForMainPage } from "./lib/harness.mjs";
import { ffmpeg } from "./lib/fixtures.mjs";
import { imagePageTools } from "./lib/image-tools-page.mjs";
import { waitFor } from "./lib/processes.mjs";
import { realPointerTools } from "./lib/real-pointer.mjs";
const DRAG_DOWN = 60;

const screens = [
  { width: 1366, height: 768, page: { width: 1280, height: 768 } },
  { width: 800, height: 600, page: { width: 800, height: 600 } },
];

for (const screen of screens) {
  test(`on a ${screen.width} × ${screen.height} screen each top handle of the crop selection resizes it and leaves the window in place`, async () => {
    let picture;
    const app = await startAppUnderWindowManager({
      screen,
      prepare: async (profile) => {
        picture = path.join(profile.root, "wide.jpg");
        ffmpeg("-f", "lavfi", "-i", "testsrc2=size=6000x4000", "-frames:v", "1", "-q:v", "4", picture);
      },
      ready: waitForMainPage,
    });
    try {
      const { page, openImage, press } = imagePageTools(() => app);
      const { xdotool, windowPlace, windowAtRest, sameWindowPlace, drag } = realPointerTools(() => app, page);

      await waitFor("the standard window fitted to the screen", () =>
        page("return innerWidth === args[0] && innerHeight === args[1];", [screen.page.width, screen.page.height]));
      await openImage(picture);

      // What each handle's press reached in the page, and whether the drag
      // moved the selection's top edge and left the window where it was.
      const outcomes = [];
      for (const handle of ["nw", "n", "ne"]) {
        await press("#image-crop-button");
        await waitFor("the crop selection", () =>
          page("return !document.querySelector('#image-crop-overlay').hidden && !document.querySelector('#image-crop-selection').hidden;"), 30_000);
        const placed = await windowAtRest();
        // The middle of the handle's part inside the picture (the frame
        // clips the rest).
        const target = await page(
          `const handle = document.querySelector('#image-crop-selection [data-handle="' + args[0] + '"]').getBoundingClientRect();
           const frame = document.querySelector('#image-crop-frame').getBoundingClientRect();
           const left = Math.max(handle.left, frame.left), right = Math.min(handle.right, frame.right);
           const top = Math.max(handle.top, frame.top), bottom = Math.min(handle.bottom, frame.bottom);
           const x = Math.floor((left + right) / 2), y = Math.floor((top + bottom) / 2);
           const under = document.elementFromPoint(x, y).closest('[data-handle], button, .window-drag');
           return { x, y, under: under?.dataset.handle || under?.id || under?.className || null };`,
          [handle]);
        drag(placed, target, { x: target.x, y: target.y + DRAG_DOWN });
        // The selection's top edge follows the pointer.
        let edgeFollowed = true;
        try {
          await waitFor(`the ${handle} handle's drag`, () =>
            page("return Math.abs(document.querySelector('#image-crop-selection').getBoundingClientRect().top - args[0]) <= 2;",
              [target.y + DRAG_DOWN]), 10_000);
        } catch {
          edgeFollowed = false;
        }
        const windowStayed = await sameWindowPlace(placed);
        outcomes.push({ handle, pressed: target.under, edgeFollowed, windowStayed });
        await press("#image-crop-cancel");
        await waitFor("the crop dialog closed", () => page("return document.querySelector('#image-crop-overlay').hidden;"));
      }
      assert.deepEqual(outcomes, ["nw", "n", "ne"].map((handle) =>
        ({ handle, pressed: handle, edgeFollowed: true, windowStayed: true })));

      // With the dialog open, a drag on the strip left of the picture moves
      // the window by as much as the pointer.
      await press("#image-crop-button");
      await waitFor("the crop selection", () => page("return !document.querySelector('#image-crop-selection').hidden;"), 30_000);
      const placed = await windowPlace();
      const strip = await page(
        `const strip = document.querySelector('.window-drag').getBoundingClientRect();
         const x = Math.round(strip.left + 10), y = Math.round(strip.top + strip.height / 2);
         return { x, y, under: document.elementFromPoint(x, y).className };`);
      assert.equal(strip.under, "window-drag");
      const from = { x: placed.viewX + strip.x, y: placed.viewY + strip.y };
      xdotool("mousemove", String(from.x), String(from.y));
      xdotool("mousedown", "1");
      let nudge = 0;
      await waitFor("the window following the pointer", async () => {
        nudge = 1 - nudge;
        xdotool("mousemove", String(from.x + 30 + nudge), String(from.y + DRAG_DOWN));
        return (await windowPlace()).y !== placed.y;
      });
      xdotool("mousemove", String(from.x + 30), String(from.y + DRAG_DOWN));
      xdotool("mouseup", "1");
      await waitFor("the window moved by the drag", async () => {
        const now = await windowPlace();
        return now.x === placed.x + 30 && now.y === placed.y + DRAG_DOWN;
      });
    } finally {
      await app.stop();
    }
  });
}
