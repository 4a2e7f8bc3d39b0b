// The YouTube study panel in the real application, fed with the player's
// events as the relay delivers them to the web view youtube-study-panel:
// captions listed with every remote text as plain text, a word looked up in a
// local TLS stand-in of the dictionary and saved, the engine check, the
// shortcut keys and study time counted for the video.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startDictionaryServer } from "../fakes/dictionary_server.mjs";
import { I18N_MODULE, startApp } from "./lib/harness.mjs";
import { waitFor } from "./lib/processes.mjs";

process.env.LANGUAGE = "en";

const HOSTILE = '<img src=x onerror="window.__injected=1">';
let dictionary;
let app;
let mainHandle;
let panelHandle;

before(async () => {
  dictionary = await startDictionaryServer({
    hello: [{ word: "hello", phonetic: "/həˈləʊ/", meanings: [{ partOfSpeech: "exclamation", definitions: [
      { definition: `used as a greeting ${HOSTILE}`, example: "hello there, Katie!" },
      { definition: "an expression of surprise" },
    ] }] }],
  });
  app = await startApp({ env: { ARDEVO_DICTIONARY_URL: dictionary.url, ARDEVO_DICTIONARY_CA_FILE: dictionary.caFile } });
  [mainHandle] = await app.session.windowHandles();
  await inMain("localStorage.setItem('videoplayer.uiLanguage.v1', 'en'); localStorage.setItem('videoplayer.studyGoalMinutes.v1', '30'); return true;");
  assert.deepEqual(await app.call("open_youtube_study_window", { url: null }), { value: null });
  await waitFor("the panel page", async () => (panelHandle = await findPanel()) !== null, 30_000);
});

after(async () => {
  await app?.stop();
  await dictionary?.stop();
});

async function findPanel() {
  for (const handle of await app.session.windowHandles()) {
    if (handle === mainHandle) continue;
    await app.session.switchToWindow(handle);
    try {
      const answer = await app.evaluate("return location.href;", [], 3000);
      if (answer.value === "app://localhost/youtube-study.html") return handle;
    } catch {
      // The player view, which shows no page here, may not answer.
    } finally {
      await app.session.switchToWindow(mainHandle);
    }
  }
  return null;
}

async function inMain(script, args = []) {
  const answer = await app.evaluate(script, args);
  if ("error" in answer) throw new Error(answer.error);
  return answer.value;
}

async function inPanel(script, args = []) {
  await app.session.switchToWindow(panelHandle);
  try {
    const answer = await app.evaluate(script, args);
    if ("error" in answer) throw new Error(answer.error);
    return answer.value;
  } finally {
    await app.session.switchToWindow(mainHandle);
  }
}

// Delivers a player event to the panel as the relay does.
function playerEvent(payload) {
  return inMain(
    `const [module, payload] = args; const core = await import(module);
     await core.emitTo("youtube-study-panel", "youtube-study://event", payload); return true;`,
    [I18N_MODULE, payload],
  );
}

async function panelScreenshot(name) {
  await app.session.switchToWindow(panelHandle);
  try {
    await app.screenshot(name);
  } finally {
    await app.session.switchToWindow(mainHandle);
  }
}

const panelText = (selector) => inPanel(`return document.querySelector(${JSON.stringify(selector)}).textContent;`);

test("the relay refuses events from any other web view", async () => {
  const fromPanel = await inPanel(
    `const [module] = args; const core = await import(module);
     try { await core.invoke("youtube_study_event", { payload: { type: "input" } }); return "relayed"; }
     catch (error) { return String(error?.message ?? error); }`,
    [I18N_MODULE],
  );
  // The permission set refuses it before the command's own check of the caller.
  assert.match(fromPanel, /not allowed/);
});

test("captions are listed with remote texts as text, and the title follows the video", async () => {
  await playerEvent({ type: "video", videoId: "abc_DEF-123", title: `Lesson ${HOSTILE}` });
  await waitFor("the loading message", async () => (await panelText("#ys-message")) === "Loading captions…");
  assert.equal(await panelText("#ys-app-title"), `Lesson ${HOSTILE}`);
  await playerEvent({ type: "cues", videoId: "abc_DEF-123", lang: "en_<b>x</b>", auto: false, cues: [
    { start: 0, end: 2.5, text: "Hello, everyone." },
    { start: 2.5, end: 5, text: `Don't click ${HOSTILE}` },
    { start: 3605, end: 3607, text: "Let's go!" },
  ] });
  await waitFor("the rows", async () => (await inPanel("return document.querySelectorAll('#ys-list .ys-row').length;")) === 3);
  const view = await inPanel(`const rows = [...document.querySelectorAll('#ys-list .ys-row')];
    return { lines: rows.map((row) => row.querySelector('.ys-line').textContent),
             tokens: [...rows[1].querySelectorAll('.ys-token')].map((token) => token.textContent),
             images: document.querySelectorAll('img, b').length, injected: window.__injected ?? null,
             message: document.querySelector('#ys-message').textContent,
             translate: document.querySelector('#ys-translate').textContent,
             title: rows[0].querySelector('.ys-line').title, repeat: rows[0].querySelector('.ys-repeat').title };`);
  assert.deepEqual(view.lines, ["0:00Hello, everyone.", `0:02Don't click ${HOSTILE}`, "1:00:05Let's go!"]);
  assert.ok(view.tokens.includes("Don't") && view.tokens.includes("click") && view.tokens.includes("img"), view.tokens.join("|"));
  assert.equal(view.images, 0);
  assert.equal(view.injected, null);
  assert.equal(view.message, "");
  assert.equal(view.translate, "Translate to Japanese");
  assert.equal(view.title, "Play from here");
  assert.equal(view.repeat, "Repeat this sentence");

  await playerEvent({ type: "nocaptions", videoId: "abc_DEF-123", reason: "none" });
  assert.equal(await panelText("#ys-message"), "", "captions shown: no 'no captions' line");
  await playerEvent({ type: "time", videoId: "abc_DEF-123", time: 3, paused: false, ad: false });
  await waitFor("the active row", async () => (await inPanel("return document.querySelector('.ys-row.is-active')?.dataset.index ?? null;")) === "1");
});

// Without an engine the panel opens the engine setup dialog; the user cancels it.
async function cancelEngineSetup() {
  await waitFor("the engine setup dialog", async () =>
    inPanel("const o = document.querySelector('.es-overlay'); return !!o && !o.hidden;"));
  const dialog = await inPanel(`return { title: document.querySelector('.es-title').textContent,
    buttons: [...document.querySelectorAll('.es-overlay .es-button')].map((b) => b.textContent) };`);
  assert.equal(dialog.title, "Set up the translation engine");
  assert.ok(dialog.buttons.includes("Cancel"), dialog.buttons.join("|"));
  await inPanel("[...document.querySelectorAll('.es-overlay .es-button')].find((b) => b.textContent === 'Cancel').click(); return true;");
  await waitFor("the dialog closed", async () =>
    inPanel("const o = document.querySelector('.es-overlay'); return !o || o.hidden;"));
}

test("a word is looked up in the dictionary and saved; without an engine the panel says so", async () => {
  await inPanel("document.querySelector('#ys-list .ys-token').click(); return true;");
  await panelScreenshot("youtube-study-panel-engine-setup-en");
  await cancelEngineSetup();
  await waitFor("the definitions", async () => (await inPanel("return document.querySelectorAll('#ys-word-defs li').length;")) === 2, 20_000);
  const word = await inPanel(`return { head: document.querySelector('#ys-word-text').textContent,
    phonetic: document.querySelector('#ys-word-phonetic').textContent,
    defs: [...document.querySelectorAll('#ys-word-defs li')].map((item) => item.textContent),
    note: document.querySelector('#ys-word-note').textContent, message: document.querySelector('#ys-message').textContent,
    images: document.querySelectorAll('#ys-word img').length, save: document.querySelector('#ys-word-save').disabled };`);
  assert.equal(word.head, "hello");
  assert.equal(word.phonetic, "/həˈləʊ/");
  assert.deepEqual(word.defs, [`exclamation used as a greeting ${HOSTILE} “hello there, Katie!”`, "exclamation an expression of surprise"]);
  assert.equal(word.images, 0);
  assert.equal(word.note, "The Japanese meaning appears once the translation engine is set up.");
  assert.equal(word.save, false);
  assert.deepEqual(dictionary.requests.map((request) => request.path), ["/api/v2/entries/en/hello"]);
  assert.equal(dictionary.requests[0].userAgent, "Ardevo");
  await panelScreenshot("youtube-study-panel-word-en");

  await inPanel("document.querySelector('#ys-word-save').click(); return true;");
  const saved = await inPanel("return [JSON.parse(localStorage.getItem('videoplayer.savedWords.v1')), document.querySelector('#ys-word-save').textContent];");
  assert.equal(saved[1], "Saved");
  assert.equal(saved[0].length, 1);
  assert.deepEqual(
    (({ word, definition, lang, sentence, videoId, time }) => ({ word, definition, lang, sentence, videoId, time }))(saved[0][0]),
    { word: "Hello", definition: `used as a greeting ${HOSTILE}`, lang: "en", sentence: "Hello, everyone.", videoId: "abc_DEF-123", time: 0 },
  );

  // The same word again comes from the back end's cache, not the service.
  await inPanel("document.querySelector('#ys-word-close').click(); document.querySelector('#ys-list .ys-token').click(); return true;");
  await cancelEngineSetup();
  await waitFor("the second look-up", async () => (await inPanel("return document.querySelectorAll('#ys-word-defs li').length;")) === 2, 20_000);
  assert.equal(dictionary.requests.length, 1);
  assert.equal(await panelText("#ys-word-save"), "Saved");
  await inPanel("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return true;");
  assert.equal(await inPanel("return document.querySelector('#ys-word').hidden;"), true);
});

test("shortcut keys are assigned in the dialog and kept one action per key", async () => {
  await inPanel(`document.querySelector('#ys-shortcuts-open').click();
    document.querySelector('.ys-shortcut-key[data-action="next"]').click();
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'A', bubbles: true }));
    return true;`);
  const keys = await inPanel(`return { stored: JSON.parse(localStorage.getItem('videoplayer.youtubeStudy.shortcuts.v1')),
    shown: [...document.querySelectorAll('.ys-shortcut-key')].map((key) => key.textContent) };`);
  assert.deepEqual(keys.stored, { next: "a", replay: "s", repeat: "r" });
  assert.deepEqual(keys.shown, ["Not set", "A", "R", "S", "Not set", "Not set"]);
  await panelScreenshot("youtube-study-panel-shortcuts-en");
  await inPanel("document.querySelector('#ys-shortcuts-reset').click(); document.querySelector('#ys-shortcuts-close').click(); return true;");
  assert.deepEqual(
    await inPanel("return JSON.parse(localStorage.getItem('videoplayer.youtubeStudy.shortcuts.v1'));"),
    { prev: "a", next: "d", replay: "s", repeat: "r" },
  );
});

test("translating without an engine offers the engine setup and, cancelled, translates nothing", async () => {
  await inPanel("document.querySelector('#ys-translate').click(); return true;");
  await cancelEngineSetup();
  assert.equal(await inPanel("return document.querySelectorAll('.ys-ja').length;"), 0);
  assert.equal(await panelText("#ys-translate"), "Translate to Japanese");
});

test("study time counts while the player reports playing, under the video's watch address", async () => {
  const today = () => inPanel(`const d = new Date(); const two = (n) => String(n).padStart(2, "0");
    const key = d.getFullYear() + "-" + two(d.getMonth() + 1) + "-" + two(d.getDate());
    return { seconds: JSON.parse(localStorage.getItem("videoplayer.audioStudyTime.v1") ?? "{}")[key] ?? 0,
             files: JSON.parse(localStorage.getItem("videoplayer.audioStudyFiles.v1") ?? "{}")[key] ?? [] };`);
  await inPanel("document.body.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true })); return true;");
  const report = () => playerEvent({ type: "time", videoId: "abc_DEF-123", time: 4, paused: false, ad: false });
  await report();
  await waitFor("counted seconds", async () => {
    await report();
    return (await today()).seconds >= 2;
  }, 15_000);
  const { files } = await today();
  assert.deepEqual(files, [{ path: "https://www.youtube.com/watch?v=abc_DEF-123", name: `Lesson ${HOSTILE}`, folder: "YouTube" }]);
  assert.match(await panelText("#ys-goal"), /^\d+ min \/ 30 min$/);
  await panelScreenshot("youtube-study-panel-list-en");
});
