// The live translation window and the subtitle strip in the real application
// under openbox: opened from the player's launcher and revealed when asked
// again, the strip's place on the primary monitor and above other windows,
// dragging both undecorated windows from a real pointer press, bubbles and
// subtitles from segment events, export to TXT and SRT, the history across a
// reload, and the strip closing with the live window.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { after, before, test } from "node:test";
import { I18N_MODULE, startAppUnderWindowManager } from "./lib/harness.mjs";
import { livePageTools } from "./lib/live-pages.mjs";
import { waitFor } from "./lib/processes.mjs";
import { srtExport, txtExport } from "../../web/src/live-translate/export-format.js";

// The refusal and status texts below are the English ones.
process.env.LANGUAGE = "en";

const SCREEN = { width: 1600, height: 1000 };
const HISTORY_KEY = "videoplayer.liveTranslate.history.v1";

let app;
let mainHandle;
const { page, call, windowCall, labels, switchTo, statusText, exportTo } = livePageTools(() => app);

before(async () => {
  app = await startAppUnderWindowManager({
    ready: (started) =>
      waitFor("the main page", async () => {
        const state = await started.evaluate(
          "return location.href === 'app://localhost/index.html' && document.readyState === 'complete' && typeof window.__appEvent === 'function';",
        );
        return state.value === true;
      }),
  });
  [mainHandle] = await app.session.windowHandles();
});

after(async () => {
  await app?.stop();
});

function x11(command, ...args) {
  return execFileSync(command, args, { env: { ...process.env, DISPLAY: app.display } }).toString();
}

async function emitSegment(segment) {
  await call("e2e_emit_event", { event: "live-translate://segment", payload: segment });
}

// The X window of the application whose title is `title` (inside the
// window manager's frame).
function xWindowId(title) {
  const ids = x11("xdotool", "search", "--name", `^${title}$`).trim().split("\n").filter(Boolean);
  assert.equal(ids.length, 1, `X windows titled ${title}`);
  return ids[0];
}

// The top-left corner of a window's web view on the screen, logical pixels.
async function viewOrigin(label) {
  const position = await windowCall("inner_position", label);
  return { x: position.x, y: position.y };
}

async function waitForOrigin(label, expected) {
  let origin;
  try {
    await waitFor(`${label} at ${expected.x},${expected.y}`, async () => {
      origin = await viewOrigin(label);
      return origin.x === expected.x && origin.y === expected.y;
    });
  } catch (error) {
    throw new Error(`${error.message}; it is at ${origin?.x},${origin?.y}`);
  }
}

// Drags the window with the real pointer from `from` by (dx, dy): the
// button goes down, the pointer moves until the window follows (the page
// answers the press on its own time), then the button comes up. Resolves
// once the window has settled where the pointer left it.
async function dragBy(label, from, dx, dy, start) {
  const expected = { x: start.x + dx, y: start.y + dy };
  x11("xdotool", "mousemove", String(from.x), String(from.y));
  x11("xdotool", "mousedown", "1");
  let nudge = 0;
  await waitFor(`${label} following the pointer`, async () => {
    nudge = 1 - nudge;
    x11("xdotool", "mousemove", String(from.x + dx + nudge), String(from.y + dy));
    const origin = await viewOrigin(label);
    return origin.x !== start.x || origin.y !== start.y;
  });
  x11("xdotool", "mousemove", String(from.x + dx), String(from.y + dy));
  x11("xdotool", "mouseup", "1");
  await waitForOrigin(label, expected);
}

test("the launcher opens the live window once; asking again brings it back", async () => {
  await app.session.switchToWindow(mainHandle);
  await page("document.querySelector('#live-translate-button').click(); return true;");
  await waitFor("the live window", async () => (await labels()).includes("live-translate"));
  await waitFor("its size", async () => {
    const size = await windowCall("inner_size", "live-translate");
    return size.width === 500 && size.height === 680;
  });
  assert.equal(await windowCall("is_decorated", "live-translate"), false);
  assert.equal(await windowCall("is_always_on_top", "live-translate"), false);

  await windowCall("minimize", "live-translate");
  await waitFor("minimised", () => windowCall("is_minimized", "live-translate"));
  await page("document.querySelector('#live-translate-button').click(); return true;");
  await waitFor("shown again", async () => !(await windowCall("is_minimized", "live-translate")));
  assert.deepEqual(await labels(), ["live-translate", "main"]);
  const size = await windowCall("inner_size", "live-translate");
  assert.deepEqual([size.width, size.height], [500, 680]);

  await switchTo("live-translate");
  assert.equal(await page("return document.title;"), "Live stream translation");
  assert.equal(await page("return document.querySelector('#lt-toggle').textContent;"), "● Listen");
  assert.equal(await statusText(), "Ready");
  await app.screenshot("live-translate-empty");
});

test("the strip opens once on the primary monitor, stays on top and answers a second near-simultaneous open", async () => {
  await switchTo("live-translate");
  const answers = await page(
    `const { invoke } = await import(args[0]);
     const one = () => invoke("open_live_subtitle_window", {}).then(() => null, (error) => String(error?.message ?? error));
     return Promise.all([one(), one()]);`,
    [I18N_MODULE],
  );
  for (const answer of answers) {
    assert.ok(answer === null || /already exists/.test(answer), `unexpected answer ${answer}`);
  }
  assert.deepEqual(await labels(), ["live-subtitle", "live-translate", "main"]);
  const expected = { x: (SCREEN.width - 960) / 2, y: SCREEN.height - 180 - 96 };
  await waitFor("the strip's place", async () => {
    const position = await windowCall("outer_position", "live-subtitle");
    return position.x === expected.x && position.y === expected.y;
  });
  const size = await windowCall("inner_size", "live-subtitle");
  assert.deepEqual([size.width, size.height], [960, 180]);
  await waitFor("the strip above other windows", () => windowCall("is_always_on_top", "live-subtitle"));
  assert.match(x11("xprop", "-id", xWindowId("Subtitle window"), "_NET_WM_STATE"), /_NET_WM_STATE_ABOVE/);

  // Asking again with the strip open only reveals it.
  await page(`const { invoke } = await import(args[0]); await invoke("open_live_subtitle_window", {}); return true;`, [I18N_MODULE]);
  assert.deepEqual(await labels(), ["live-subtitle", "live-translate", "main"]);
});

test("the pin button shows the window's real keep-on-top state", async () => {
  await switchTo("live-translate");
  await page("document.querySelector('#lt-pin').click(); return true;");
  await waitFor("pinned", async () => (await page("return document.querySelector('#lt-pin').getAttribute('aria-pressed');")) === "true")
    .catch(async (error) => {
      throw new Error(`${error.message}; window reports ${await windowCall("is_always_on_top", "live-translate")}, ` +
        x11("xprop", "-id", xWindowId("Live stream translation"), "_NET_WM_STATE"));
    });
  assert.match(x11("xprop", "-id", xWindowId("Live stream translation"), "_NET_WM_STATE"), /_NET_WM_STATE_ABOVE/);
  await page("document.querySelector('#lt-pin').click(); return true;");
  await waitFor("unpinned", async () => (await page("return document.querySelector('#lt-pin').getAttribute('aria-pressed');")) === "false");
});

test("both undecorated windows move with a real pointer drag; a plain click moves nothing", async () => {
  const strip = await viewOrigin("live-subtitle");
  // On the stage, left of the box and below the controls.
  await dragBy("live-subtitle", { x: strip.x + 40, y: strip.y + 90 }, -120, -200, strip);

  // A press and release without moving leaves the window manager out of any
  // move: the pointer wandering off afterwards does not take the window
  // along, so the drag back ends exactly where the strip started.
  const moved = { x: strip.x - 120, y: strip.y - 200 };
  x11("xdotool", "mousemove", String(moved.x + 40), String(moved.y + 90), "click", "1");
  x11("xdotool", "mousemove", String(moved.x + 300), String(moved.y + 30));
  await dragBy("live-subtitle", { x: moved.x + 60, y: moved.y + 100 }, 120, 200, moved);

  // The live window drags by its title bar, not by its buttons.
  const live = await viewOrigin("live-translate");
  await dragBy("live-translate", { x: live.x + 60, y: live.y + 16 }, 150, 40, live);
});

test("segment events become bubbles and subtitles; a failed translation shows as failed", async () => {
  const base = 1_700_000_000_000_000;
  await switchTo("live-subtitle");
  assert.equal(await page("return document.querySelector('#ls-current').textContent;"), "Translations appear here");

  await emitSegment({ id: base + 1, origin: "audio", source: "Hello there.", translation: null, isFinal: false });
  await emitSegment({ id: base + 1, origin: "audio", source: "Hello there. <b>bold</b>", translation: null, isFinal: true });
  await emitSegment({ id: base + 1, origin: null, source: null, translation: "こんにちは。<i>x</i>", isFinal: true });
  await emitSegment({ id: base + 2, origin: "youtube", source: "Second line", translation: null, isFinal: true });
  await emitSegment({ id: base + 2, origin: null, source: null, translation: "", isFinal: true, translationFailed: true });
  await emitSegment({ id: base + 3, origin: "audio", source: "Still pending", translation: "まだ", isFinal: false });

  await waitFor("the strip's lines", async () => {
    const strip = await page(
      "return ['#ls-previous', '#ls-current', '#ls-source'].map((s) => document.querySelector(s).textContent);",
    );
    return strip[0] === "こんにちは。<i>x</i>" && strip[1] === "まだ" && strip[2] === "Still pending";
  });
  assert.equal(await page("return document.querySelector('#ls-box').querySelectorAll('i, b').length;"), 0);
  await page("document.querySelector('#ls-font-up').click(); return true;");
  assert.equal(await page("return JSON.parse(localStorage.getItem('videoplayer.liveSubtitle.v1')).font;"), 30);
  await app.screenshot("live-subtitle");

  await switchTo("live-translate");
  await waitFor("three bubbles", async () => (await page("return document.querySelectorAll('.lt-bubble').length;")) === 3);
  const bubbles = await page(
    `return [...document.querySelectorAll('.lt-bubble')].map((b) => ({
       ja: b.querySelector('.lt-ja').textContent, en: b.querySelector('.lt-en').textContent,
       pending: b.classList.contains('is-pending'), failed: b.classList.contains('is-failed'),
       origin: b.querySelector('.lt-origin').textContent, markup: b.querySelectorAll('i, b').length }));`,
  );
  assert.deepEqual(bubbles, [
    { ja: "こんにちは。<i>x</i>", en: "Hello there. <b>bold</b>", pending: false, failed: false, origin: "PC audio", markup: 0 },
    { ja: "Couldn't translate", en: "Second line", pending: false, failed: true, origin: "YouTube captions", markup: 0 },
    { ja: "まだ", en: "Still pending", pending: true, failed: false, origin: "PC audio", markup: 0 },
  ]);
  assert.equal(await page("return document.querySelector('#lt-empty').hidden;"), true);
  await app.screenshot("live-translate-dark");
  await page(
    `localStorage.setItem("videoplayer.appearance.v2", JSON.stringify({ theme: "light", glass: false }));
     const { invoke } = await import(args[0]);
     await invoke("e2e_emit_event", { event: "app-appearance-changed", payload: { theme: "light", glass: false } });
     return true;`,
    [I18N_MODULE],
  );
  await waitFor("the light theme", async () => (await page("return document.documentElement.dataset.theme;")) === "light");
  await app.screenshot("live-translate-light");
});

test("export writes the log as TXT and SRT; an SRT with nothing finished is written empty", async () => {
  await switchTo("live-translate");
  // The history is written after 600 ms of quiet.
  let stored;
  await waitFor("the stored history", async () => {
    stored = await page("return JSON.parse(localStorage.getItem(args[0]) ?? '[]');", [HISTORY_KEY]);
    return stored.length === 3 && stored[2].ja === "まだ";
  });
  const times = await page("return args[0].map((at) => new Date(at).toLocaleTimeString());", [stored.map((entry) => entry.at)]);
  const timeOf = (at) => times[stored.findIndex((entry) => entry.at === at)];

  const folder = app.profile.root;
  const txtFile = path.join(folder, "log.txt");
  const chooser = await exportTo(0, txtFile);
  assert.match(chooser.name, /^live-translation-\d{8}-\d{4}\.txt$/);
  assert.equal(await readFile(txtFile, "utf8"), txtExport(stored, true, timeOf));

  const srtFile = path.join(folder, "log.srt");
  await exportTo(1, srtFile);
  const srt = await readFile(srtFile, "utf8");
  assert.equal(srt, srtExport(stored, true));
  assert.match(srt, /^1\n00:00:00,000 --> 00:00:0[1-9],\d{3}\nこんにちは。<i>x<\/i>\nHello there\. <b>bold<\/b>\n$/);

  // An empty log: nothing to export, no dialog.
  await page("document.querySelector('#lt-clear').click(); return true;");
  await waitFor("no bubble", async () => (await page("return document.querySelectorAll('.lt-bubble').length;")) === 0);
  await page(
    `document.querySelector('#lt-export').click();
     document.querySelectorAll('#lt-menu .lt-menu-item')[1].click();
     return true;`,
  );
  await waitFor("Nothing to export", async () => (await statusText()) === "Nothing to export");
  assert.equal((await call("e2e_open_dialogs")).fileChooser, null);

  // Only pending lines: the SRT holds no cue, and the empty file is written.
  await emitSegment({ id: 1_700_000_000_000_100, origin: "audio", source: "Only pending", translation: null, isFinal: false });
  await waitFor("one bubble", async () => (await page("return document.querySelectorAll('.lt-bubble').length;")) === 1);
  const emptySrt = path.join(folder, "empty.srt");
  await exportTo(1, emptySrt);
  assert.equal(await readFile(emptySrt, "utf8"), "");
});

test("the history survives a reload of the live window", async () => {
  await switchTo("live-translate");
  await emitSegment({ id: 1_700_000_000_000_200, origin: "youtube", source: "Kept", translation: "残る", isFinal: true });
  await waitFor("saved", async () => {
    const stored = await page("return JSON.parse(localStorage.getItem(args[0]) ?? '[]');", [HISTORY_KEY]);
    return stored.length === 2 && stored[1].done === true;
  });
  await page("setTimeout(() => location.reload(), 0); return true;");
  await waitFor("the reloaded log", async () => {
    try {
      const texts = await page("return [...document.querySelectorAll('.lt-bubble .lt-ja')].map((p) => p.textContent);");
      return texts.length === 2 && texts[1] === "残る";
    } catch {
      return false;
    }
  });
});

test("settings are stored as changed; Ctrl+Alt+L starts even with the menu open, asking for the engine first", async () => {
  await switchTo("live-translate");
  await page(
    `document.querySelector('#lt-settings-button').click();
     const captions = document.querySelector('input[name="lt-mode"][value="captions"]');
     captions.click();
     const form = document.querySelector('#lt-form');
     form.value = "polite";
     form.dispatchEvent(new Event("change"));
     document.querySelector('#lt-easy').click();
     const glossary = document.querySelector('#lt-glossary');
     glossary.value = "Fed = FRB";
     glossary.dispatchEvent(new Event("input"));
     document.querySelector('#lt-font-up').click();
     document.querySelector('#lt-source').click();
     return true;`,
  );
  const stored = await page("return JSON.parse(localStorage.getItem('videoplayer.liveTranslate.v1'));");
  assert.deepEqual(
    { mode: stored.mode, form: stored.form, easy: stored.easy, glossary: stored.glossary, font: stored.font, showSource: stored.showSource },
    { mode: "captions", form: "polite", easy: true, glossary: "Fed = FRB", font: 22, showSource: false },
  );
  assert.equal(await page("return document.querySelector('#lt-settings-button').getAttribute('aria-pressed');"), "true");
  assert.equal(await page("return [...document.querySelectorAll('.lt-en')].every((p) => p.hidden);"), true);
  await app.screenshot("live-translate-settings");

  await page(
    `document.querySelector('#lt-export').click();
     const key = (init) => document.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }));
     key({ key: "L", ctrlKey: true, altKey: true });
     window.__menuOpenAfterShortcut = !document.querySelector('#lt-menu').hidden;
     key({ key: "Escape" });
     return true;`,
  );
  assert.equal(await page("return window.__menuOpenAfterShortcut && document.querySelector('#lt-menu').hidden;"), true);
  // No engine is installed here: the start asks for the engine setup first,
  // and a cancelled setup starts nothing.
  await waitFor("the engine setup dialog", async () => page("return document.querySelector('.es-overlay')?.hidden === false;"));
  await app.screenshot("live-translate-engine-setup");
  await page("[...document.querySelectorAll('.es-button')].find((b) => b.textContent === 'Cancel').click(); return true;");
  await waitFor("the dialog closed", async () => page("return document.querySelector('.es-overlay').hidden;"));
  const after = await page(
    `return { dot: document.querySelector('#lt-status-dot').className, toggle: document.querySelector('#lt-toggle').textContent,
              disabled: document.querySelector('#lt-toggle').disabled };`,
  );
  assert.deepEqual(after, { dot: "lt-status-dot is-stopped", toggle: "● Listen", disabled: false });
});

test("closing the strip leaves the live window; closing the live window closes the strip", async () => {
  await windowCall("close", "live-subtitle");
  await waitFor("the strip closed", async () => !(await labels()).includes("live-subtitle"));
  assert.deepEqual(await labels(), ["live-translate", "main"]);

  await switchTo("live-translate");
  await page(`const { invoke } = await import(args[0]); await invoke("open_live_subtitle_window", {}); return true;`, [I18N_MODULE]);
  await app.session.switchToWindow(mainHandle);
  await waitFor("the strip open", async () => (await labels()).includes("live-subtitle"));
  await windowCall("close", "live-translate");
  await waitFor("both closed", async () => (await labels()).join() === "main");
});
