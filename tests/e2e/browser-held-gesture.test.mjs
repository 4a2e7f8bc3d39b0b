// A drag or a marquee whose list is redrawn while the button is held ends at
// the release, wherever that lands. Pointer and keys are the real ones
// (xdotool under a window manager): an item is pressed and dragged, a key
// redraws the list under it (a folder opened, a deletion re-listing the image
// list), and the button is let go somewhere else. Afterwards no ghost or
// overlay is left, and dragging, sweeping and selecting text work again.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { startAppUnderWindowManager, waitForMainPage } from "./lib/harness.mjs";
import { ffmpeg } from "./lib/fixtures.mjs";
import { imagePageTools } from "./lib/image-tools-page.mjs";
import { waitFor } from "./lib/processes.mjs";
import { realPointerTools } from "./lib/real-pointer.mjs";

let desktop;
let documents;

async function prepareHome(profile) {
  desktop = path.join(profile.env.HOME, "Desktop");
  documents = path.join(profile.env.HOME, "Documents");
  await mkdir(path.join(desktop, "Held"), { recursive: true });
  await mkdir(documents);
  await writeFile(path.join(desktop, "Held", "inside.txt"), "inside\n");
  for (const name of ["move-me.txt", "notes.txt", "other.txt"]) await writeFile(path.join(desktop, name), `${name}\n`);
  await mkdir(path.join(desktop, "pictures"));
  for (const [index, colour] of ["red", "green", "blue", "yellow"].entries()) {
    ffmpeg("-f", "lavfi", "-i", `color=c=${colour}:s=320x240`, "-frames:v", "1", path.join(desktop, "pictures", `picture-${index + 1}.png`));
  }
  await writeFile(path.join(profile.env.XDG_CONFIG_HOME, "user-dirs.dirs"),
    'XDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_DOCUMENTS_DIR="$HOME/Documents"\n');
}

// What a gesture can leave behind on the page.
const LEFTOVERS = `return {
  ghosts: document.querySelectorAll('.fs-drag-ghost').length,
  dragging: document.querySelectorAll('.is-fs-dragging').length,
  overlay: !document.querySelector('#fs-move-overlay').hidden,
  marquee: document.querySelectorAll('.fs-marquee-box').length,
};`;
const NOTHING_LEFT = { ghosts: 0, dragging: 0, overlay: false, marquee: 0 };

function tools(app) {
  const { page, open } = imagePageTools(() => app);
  const pointer = realPointerTools(() => app, page);
  const browserItem = (name) => `[...document.querySelectorAll('#file-browser-list .file-browser-item')]
    .find((item) => item.querySelector('.file-browser-name').textContent === ${JSON.stringify(name)})`;
  const imageItem = (name) => `[...document.querySelectorAll('#image-playlist-list .image-playlist-item')]
    .find((item) => item.title.endsWith('/' + ${JSON.stringify(name)}))`;
  // The centre of the element that a page expression names.
  const centreOf = (element) => page(`const box = (${element}).getBoundingClientRect();
    return { x: box.left + box.width / 2, y: box.top + box.height / 2 };`);
  const listed = (folder) => page(
    "return document.querySelector('#file-browser-path').textContent === args[0] && document.querySelector('#file-browser-list .file-browser-item') !== null;",
    [folder]);
  const first = (selector) => `document.querySelector(${JSON.stringify(selector)})`;
  return { page, open, ...pointer, browserItem, imageItem, first, centreOf, listed };
}

// Presses at `from`, moves far enough to start the drag, and waits until the
// page shows its ghost: the button stays held.
async function holdDragged(t, from) {
  await t.moveSeen(from);
  t.xdotool("mousedown", 1);
  for (const step of [4, 8, 12, 16]) await t.moveSeen({ x: from.x + step, y: from.y + step });
  await waitFor("the drag's ghost", () => t.page("return document.querySelector('.fs-drag-ghost') !== null;"));
}

test("a drag whose folder is opened by a key ends at its release; dragging, sweeping and selecting text work afterwards", async () => {
  const app = await startAppUnderWindowManager({ screen: { width: 1366, height: 768 }, prepare: prepareHome, ready: waitForMainPage });
  try {
    const t = tools(app);
    await waitFor("the Desktop", () => t.listed(desktop), 30_000);
    await t.page("document.querySelector('#file-browser-view-list').click(); return true;");

    // The folder is pressed and dragged; Enter opens it, which redraws the
    // list under the held button; the button is let go over the new list.
    await holdDragged(t, await t.centreOf(t.browserItem("Held")));
    t.xdotool("key", "Return");
    await waitFor("the held folder opened", () => t.listed(path.join(desktop, "Held")), 30_000);
    const away = await t.centreOf(t.first("#file-browser-status"));
    await t.moveSeen(away);
    t.xdotool("mouseup", 1);
    await t.moveSeen({ x: away.x + 1, y: away.y });
    assert.deepEqual(await t.page(LEFTOVERS), NOTHING_LEFT, "what the drag left after its release");

    // A drag of a file onto the Documents place moves it.
    await t.page("document.querySelector('#file-browser-up').click(); return true;");
    await waitFor("the Desktop again", () => t.listed(desktop), 30_000);
    await t.dragSeen(await t.centreOf(t.browserItem("move-me.txt")),
      await t.centreOf(t.first(".file-browser-place[data-place-id=documents]")));
    await waitFor("move-me.txt moved into Documents", () => existsSync(path.join(documents, "move-me.txt")), 30_000);
    await waitFor("the Desktop listed without it", async () =>
      (await t.listed(desktop)) && (await t.page(`return ${t.browserItem("move-me.txt")} === undefined;`)));

    // A marquee from the empty space below the last entry up over the last
    // two selects them.
    const band = await t.page(
      `const items = [...document.querySelectorAll('#file-browser-list .file-browser-item')];
       const list = document.querySelector('#file-browser-list').getBoundingClientRect();
       const last = items.at(-1).getBoundingClientRect();
       const before = items.at(-2).getBoundingClientRect();
       return { from: { x: last.left + 40, y: Math.min(list.bottom - 4, last.bottom + 20) }, to: { x: last.left + 60, y: before.top + before.height / 2 },
                names: items.slice(-2).map((item) => item.querySelector('.file-browser-name').textContent) };`);
    await t.dragSeen(band.from, band.to);
    await t.moveSeen({ x: band.to.x + 1, y: band.to.y });
    const swept = await t.page(
      "return [...document.querySelectorAll('#file-browser-list .file-browser-item.is-selected')].map((item) => item.querySelector('.file-browser-name').textContent);");

    // Ctrl+A in the search field selects what was typed there.
    const search = await t.centreOf(t.first("#file-browser-search"));
    await t.moveSeen(search);
    t.xdotool("click", 1);
    t.xdotool("type", "zzz");
    t.xdotool("key", "ctrl+a");
    await t.moveSeen({ x: search.x + 1, y: search.y });
    const searchSelection = await t.page(
      "const field = document.querySelector('#file-browser-search'); return field.value.slice(field.selectionStart, field.selectionEnd);");
    await app.screenshot("held-gesture-browser");

    assert.deepEqual(
      { swept, searchSelection, leftAtEnd: await t.page(LEFTOVERS) },
      { swept: band.names, searchSelection: "zzz", leftAtEnd: NOTHING_LEFT });
  } finally {
    await app.stop();
  }
});

test("a drag in the image view whose list is re-listed while it is held ends at its release and leaves no overlay", async () => {
  const app = await startAppUnderWindowManager({ screen: { width: 1366, height: 768 }, prepare: prepareHome, ready: waitForMainPage });
  try {
    const t = tools(app);
    const pictures = path.join(desktop, "pictures");
    await t.open(path.join(pictures, "picture-1.png"));
    const listLength = (count) => t.page("return document.querySelectorAll('#image-playlist-list .image-playlist-item').length === args[0];", [count]);
    await waitFor("the image list", () => listLength(4), 30_000);

    // picture-4 is selected (Ctrl+click); picture-2 is dragged, so the
    // move overlay covers the window.
    const fourth = await t.centreOf(t.imageItem("picture-4.png"));
    await t.moveSeen(fourth);
    t.xdotool("keydown", "ctrl");
    t.xdotool("click", 1);
    t.xdotool("keyup", "ctrl");
    await waitFor("picture-4 selected", () => t.page(`return ${t.imageItem("picture-4.png")}.classList.contains('is-selected');`));
    await holdDragged(t, await t.centreOf(t.imageItem("picture-2.png")));
    await waitFor("the move overlay", () => t.page("return !document.querySelector('#fs-move-overlay').hidden;"), 30_000);

    // With the button still held, Delete and the dialog's delete button
    // (reached by Tab, pressed by Enter) delete picture-4, and the list is
    // fetched and drawn again under the held button.
    t.xdotool("key", "Delete");
    await waitFor("the delete question", () => t.page("return !document.querySelector('#fs-delete-overlay').hidden && document.activeElement?.id === 'fs-delete-cancel';"));
    t.xdotool("key", "Tab");
    await waitFor("the delete button focused", () => t.page("return document.activeElement?.id === 'fs-delete-submit';"));
    t.xdotool("key", "Return");
    await waitFor("the list drawn again without picture-4", () => listLength(3), 30_000);
    assert.equal(existsSync(path.join(pictures, "picture-4.png")), false);

    // The button is let go over the overlay's backdrop, away from its targets.
    const backdrop = await t.page(
      `const targets = document.querySelector('#fs-move-targets').getBoundingClientRect();
       return { x: innerWidth / 2, y: Math.max(20, targets.top - 60) };`);
    await t.moveSeen(backdrop);
    t.xdotool("mouseup", 1);
    await t.moveSeen({ x: backdrop.x + 1, y: backdrop.y });
    assert.deepEqual(await t.page(LEFTOVERS), NOTHING_LEFT, "what the drag left after its release");

    // The next drag shows the overlay again and its release onto the
    // Documents target moves picture-3.
    await holdDragged(t, await t.centreOf(t.imageItem("picture-3.png")));
    await waitFor("the move overlay again", () => t.page("return document.querySelector('#fs-move-targets [data-drop-dir]') !== null;"), 30_000);
    await t.moveSeen(await t.centreOf(t.first(`#fs-move-targets [data-drop-dir=${JSON.stringify(documents)}]`)));
    t.xdotool("mouseup", 1);
    await waitFor("picture-3 moved into Documents", () => existsSync(path.join(documents, "picture-3.png")), 30_000);
    await app.screenshot("held-gesture-image-view");

    assert.deepEqual(await t.page(LEFTOVERS), NOTHING_LEFT);
  } finally {
    await app.stop();
  }
});
