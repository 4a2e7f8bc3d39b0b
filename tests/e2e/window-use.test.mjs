// The main window as a user meets it under a window manager, with a real
// pointer (xdotool) where the web engine's own windows matter: the file
// browser's toolbar at the small and standard sizes in both languages, the
// path's end in view, names in the icon view wrapped outside their
// extension, no menu of the web engine over the video or an image, no path
// tooltip over the page's context menu, and full screen by F (not left by
// Escape).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, test } from "node:test";
import { I18N_MODULE, appBinary, reloadMainPageWith, startAppUnderWindowManager, waitForMainPage } from "./lib/harness.mjs";
import { ffmpeg } from "./lib/fixtures.mjs";
import { waitFor } from "./lib/processes.mjs";

const WINDOW_MODULE = "/assets/window-ByeW4p_v.js";

let app;
let desktop;

before(async () => {
  app = await startAppUnderWindowManager({
    prepare: async (profile) => {
      desktop = path.join(profile.env.HOME, "Desktop");
      await mkdir(path.join(desktop, "a folder"), { recursive: true });
      ffmpeg("-f", "lavfi", "-i", "testsrc=size=640x360", "-frames:v", "1", path.join(desktop, "photo_street.jpg"));
      ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x180:rate=25", "-t", "6", "-c:v", "libx264", "-pix_fmt", "yuv420p",
        path.join(desktop, "lesson clip.mp4"));
      await writeFile(path.join(desktop, "track_three.mp3.txt"), "notes\n");
    },
    ready: waitForMainPage,
  });
});

after(async () => {
  await app?.stop();
});

async function page(script, args = []) {
  const answer = await app.evaluate(script, args);
  if ("error" in answer) throw new Error(answer.error);
  return answer.value;
}

async function waitForWidth(width) {
  await waitFor(`a window ${width} px wide`, async () =>
    page(
      `const { getCurrentWindow } = await import(args[0]);
       const w = getCurrentWindow();
       const [size, scale] = await Promise.all([w.innerSize(), w.scaleFactor()]);
       return Math.round(size.width / scale) === args[1] && window.innerWidth === args[1];`,
      [WINDOW_MODULE, width],
    ));
}

async function waitForListing() {
  await waitFor("the Desktop listing", async () =>
    page("return document.querySelectorAll('#file-browser-list .file-browser-item').length === 4 && document.querySelector('#file-browser-path').textContent !== '';"));
}

function openFile(name) {
  return page(
    `const [module, file] = args;
     const core = await import(module);
     await core.emitTo(window.__ardevoShell.webviewLabel, "open-files", [file]);
     return true;`,
    [I18N_MODULE, path.join(desktop, name)],
  );
}

// --- the real pointer and the windows of the web engine ----------------------

function xdotool(...args) {
  execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: app.display } });
}

// The application's mapped pop-up windows of one type ("POPUP_MENU",
// "TOOLTIP"): they are override-redirect children of the root window, known
// by their WM_CLASS instance, which GTK takes from the program's file name.
function shownWindowsOfType(type) {
  const run = (command, args) => execFileSync(command, args, { env: { ...process.env, DISPLAY: app.display } }).toString();
  const instance = `("${path.basename(appBinary())}" `;
  const ids = run("xwininfo", ["-root", "-children"])
    .split("\n")
    .filter((line) => line.includes(instance))
    .map((line) => line.trim().split(/\s+/)[0]);
  return ids.filter((id) => {
    if (!run("xwininfo", ["-id", id]).includes("IsViewable")) return false;
    return run("xprop", ["-id", id, "_NET_WM_WINDOW_TYPE"]).includes(`_NET_WM_WINDOW_TYPE_${type}`);
  });
}

// The screen point of an element's centre (or of a point inside it).
async function screenPoint(selector, dx = 0.5, dy = 0.5) {
  const point = await page(
    `const r = document.querySelector(args[0]).getBoundingClientRect();
     return { x: Math.round(screenX + r.left + r.width * args[1]), y: Math.round(screenY + r.top + r.height * args[2]), w: r.width };`,
    [selector, dx, dy],
  );
  assert.ok(point.w > 0, `${selector} is not laid out`);
  return point;
}

async function rightClickAt(selector) {
  const { x, y } = await screenPoint(selector);
  xdotool("mousemove", String(x), String(y));
  xdotool("click", "3");
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// --- tests ----------------------------------------------------------------------

test("the file browser's toolbar keeps clear of the window buttons, on one line at the default size, and its path shows the folder's name", async () => {
  for (const [size, width] of [["small", 960], ["medium", 1280]]) {
    for (const language of ["en", "ja"]) {
      await reloadMainPageWith(app, {
        "videoplayer.windowSize.v2": JSON.stringify({ mode: "preset", id: size }),
        "videoplayer.uiLanguage.v1": language,
      });
      await waitForWidth(width);
      await waitForListing();
      await app.screenshot(`toolbar-${size}-${language}`);
      const layout = await page(
        `const toolbar = document.querySelector(".file-browser-toolbar");
         const buttonsLeft = document.querySelector(".window-controls").getBoundingClientRect().left;
         // The text offsets shown at the path's left and right edges.
         const pathLine = document.querySelector("#file-browser-path");
         const box = pathLine.getBoundingClientRect();
         const offsetAt = (x) => document.caretRangeFromPoint(x, box.top + box.height / 2)?.startOffset ?? -1;
         return {
           toolbarHeight: toolbar.getBoundingClientRect().height,
           overlapping: [...toolbar.children].filter((c) => c.getBoundingClientRect().right > buttonsLeft + 0.5).map((c) => c.id || c.className),
           tallLaunchers: [...document.querySelectorAll(".launcher-button")].filter((b) => b.getBoundingClientRect().height > 36).map((b) => b.id),
           pathLength: pathLine.textContent.length,
           shownFrom: offsetAt(box.left + 2),
           shownTo: offsetAt(box.right - 2),
         };`,
      );
      const where = `${size}, ${language}`;
      assert.deepEqual(layout.overlapping, [], where);
      assert.deepEqual(layout.tallLaunchers, [], where);
      // The small window has no room for the launchers' words on the first
      // line: they take a second one.
      assert.ok(layout.toolbarHeight <= (size === "small" ? 104 : 56), `${where}: toolbar ${layout.toolbarHeight} px high`);
      assert.ok(layout.shownFrom > 0, `${where}: the path is cut at its start (${JSON.stringify(layout)})`);
      assert.ok(layout.shownTo >= layout.pathLength - 1, `${where}: the path's end is in view (${JSON.stringify(layout)})`);
    }
  }
});

test("names in the icon view wrap outside their extension", async () => {
  await reloadMainPageWith(app, {
    "videoplayer.windowSize.v2": JSON.stringify({ mode: "preset", id: "medium" }),
    "videoplayer.uiLanguage.v1": "en",
    "videoplayer.fileBrowserView.v2": "icons",
  });
  await waitForListing();
  await app.screenshot("icon-names");
  const names = await page(
    `// The lines that the name's characters from \`from\` on lie on.
     const linesFrom = (name, from) => {
       const walker = document.createTreeWalker(name, NodeFilter.SHOW_TEXT);
       const tops = new Set();
       let offset = 0;
       for (let node = walker.nextNode(); node; node = walker.nextNode()) {
         const start = Math.max(from - offset, 0);
         if (start < node.length) {
           const range = document.createRange();
           range.setStart(node, start);
           range.setEnd(node, node.length);
           for (const rect of range.getClientRects()) if (rect.width > 0) tops.add(Math.round(rect.top));
         }
         offset += node.length;
       }
       return tops.size;
     };
     return [...document.querySelectorAll("#file-browser-list .file-browser-item.is-file .file-browser-name")].map((name) => {
       const text = name.textContent;
       return { text, lines: linesFrom(name, 0), extensionLines: linesFrom(name, text.lastIndexOf(".")) };
     });`,
  );
  assert.deepEqual(names.map((name) => name.text).sort(), ["lesson clip.mp4", "photo_street.jpg", "track_three.mp3.txt"]);
  for (const name of names) assert.equal(name.extensionLines, 1, JSON.stringify(name));
  assert.ok(names.some((name) => name.lines === 2), `a name wraps: ${JSON.stringify(names)}`);
});

test("right-clicking the video or an image opens no menu of the web engine; a text field keeps its own", async () => {
  await reloadMainPageWith(app, { "videoplayer.fileBrowserView.v2": "list" });
  await waitForListing();
  try {
    await rightClickAt("#file-browser-search");
    await waitFor("the text field's menu", async () => shownWindowsOfType("POPUP_MENU").length === 1, 5_000);
    xdotool("key", "Escape");
    await waitFor("the menu closed", async () => shownWindowsOfType("POPUP_MENU").length === 0, 5_000);

    await openFile("photo_street.jpg");
    await waitFor("the image", async () => page("const i = document.querySelector('#image-view'); return i.complete && i.naturalWidth > 0 && !document.querySelector('#image-stage').hidden;"));
    await rightClickAt("#image-view");
    await pause(800);
    assert.deepEqual(shownWindowsOfType("POPUP_MENU"), [], "menu over the image");

    await openFile("lesson clip.mp4");
    await waitFor("the video", async () => page("return document.querySelector('#video').readyState >= 1;"));
    await rightClickAt("#video");
    await pause(800);
    assert.deepEqual(shownWindowsOfType("POPUP_MENU"), [], "menu over the video");
    await app.screenshot("video-right-clicked");
  } finally {
    // A menu left open would hold the keyboard and pointer of later tests.
    if (shownWindowsOfType("POPUP_MENU").length > 0) xdotool("key", "Escape");
  }
});

test("F enters and leaves full screen; Escape is no way out", async () => {
  await openFile("lesson clip.mp4");
  await waitFor("the video", async () => page("return document.querySelector('#video').readyState >= 1;"));
  const state = () =>
    page(
      `const { getCurrentWindow } = await import(args[0]);
       return [document.body.classList.contains("is-window-fullscreen"), await getCurrentWindow().isFullscreen()];`,
      [WINDOW_MODULE],
    );
  const muted = () => page("return document.querySelector('#video').muted;");
  await page("document.activeElement?.blur(); return true;");
  // The real keyboard: WebDriver's own keys stop reaching the page after a
  // real right-click.
  xdotool("key", "f");
  await waitFor("full screen", async () => JSON.stringify(await state()) === "[true,true]");
  // Keys are handled in order: once M has muted, the Escape before it has
  // been handled too.
  xdotool("key", "Escape");
  xdotool("key", "m");
  await waitFor("the mute after Escape", muted);
  assert.deepEqual(await state(), [true, true]);
  xdotool("key", "m");
  await waitFor("the sound back", async () => !(await muted()));
  xdotool("key", "f");
  await waitFor("the window out of full screen", async () => JSON.stringify(await state()) === "[false,false]");
});

test("no path tooltip lies over the file browser's context menu", async () => {
  await page("document.querySelector('#media-back').click(); return true;");
  await waitForListing();
  const item = '.file-browser-item[data-path$="photo_street.jpg"]';
  const start = await screenPoint(`${item} .file-browser-name`, 0.2, 0.5);
  // Small steps, so the web view sees the pointer come to rest on the item;
  // a busy machine may need it to move and rest once more.
  xdotool("mousemove", String(start.x), String(start.y - 30));
  for (let step = 0; step < 6; step += 1) xdotool("mousemove_relative", "0", "5");
  let rested = Date.now();
  let nudge = 1;
  await waitFor("the item's path tooltip", async () => {
    if (shownWindowsOfType("TOOLTIP").length === 1) return true;
    if (Date.now() - rested > 2_000) {
      xdotool("mousemove_relative", "--", "0", String(nudge));
      nudge = -nudge;
      rested = Date.now();
    }
    return false;
  }, 15_000);

  xdotool("click", "3");
  await waitFor("the page's context menu", async () => page("return !document.querySelector('#fs-context-menu').hidden;"));
  // Resting on the item again, beside the menu that opened at the pointer.
  xdotool("mousemove_relative", "--", "-8", "-3");
  xdotool("mousemove_relative", "--", "-4", "0");
  await pause(2_000);
  await app.screenshot("context-menu-without-tooltip");
  assert.deepEqual(shownWindowsOfType("TOOLTIP"), []);

  xdotool("key", "Escape");
  await waitFor("the menu closed", async () => page("return document.querySelector('#fs-context-menu').hidden;"));
  assert.equal(await page(`return document.querySelector(args[0]).title;`, [item]), path.join(desktop, "photo_street.jpg"));
});
