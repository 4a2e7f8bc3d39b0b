// The engine setup as the shipped program meets a new user: its download
// records have no source, so the dialog says so before any press and offers
// the user's own folder of an installed engine instead. Its buttons stay
// reachable and its texts whole at the small, standard and maximised window
// in both languages; the card of a Translate press on selected text waits
// under the dialog, which stands above it; a folder chosen in the shell's
// folder dialog is imported from at once: one without an engine is refused
// with the reason, one with an engine anywhere on disk is imported.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, test } from "node:test";
import { startAppUnderWindowManager } from "./lib/harness.mjs";
import { makeImportSource } from "./lib/import-source.mjs";
import { layoutProblems } from "./lib/layout.mjs";
import { livePageTools } from "./lib/live-pages.mjs";
import { waitFor } from "./lib/processes.mjs";

// The back end's messages are the English ones.
process.env.LANGUAGE = "en";

const ENGINE_SETUP_MODULE = "/assets/engine-setup-B7v4OzGa.js";
const DIALOG_PARTS = [".es-dialog", ".es-title", ".es-status", ".es-source", ".es-button"];

let app;
let notes;
let engineFolder;
const { page, call, windowCall, labels, switchTo } = livePageTools(() => app);
let mainHandle;

async function waitForStart(started = app) {
  await waitFor("the main page", async () => {
    try {
      const state = await started.evaluate(
        "return location.href === 'app://localhost/index.html' && document.readyState === 'complete' && !window.__beforeReload && document.documentElement.lang !== '';",
      );
      return state.value === true;
    } catch {
      return false;
    }
  });
}

before(async () => {
  app = await startAppUnderWindowManager({
    prepare: async (profile) => {
      // Outside every place where the program looks for the engine itself.
      engineFolder = path.join(profile.env.HOME, "apps", "engines 2");
      await makeImportSource(engineFolder, "/media/old/engines");
      notes = path.join(profile.env.HOME, "notes.txt");
      await writeFile(notes, "The committee kept the rate unchanged.\n");
    },
    ready: (started) => waitForStart(started),
  });
  [mainHandle] = await app.session.windowHandles();
});

after(async () => {
  await app?.stop();
});

// Reloads with the given storage entries, written again after the page's
// own unload handlers.
async function reloadWith(storage) {
  await page(
    `const write = () => { for (const [key, value] of Object.entries(args[0])) localStorage.setItem(key, value); };
     write();
     window.addEventListener("pagehide", write);
     window.__beforeReload = true;
     setTimeout(() => location.reload(), 0);
     return true;`,
    [storage],
  );
  await waitForStart();
}

async function waitForSize(width, height) {
  await waitFor(`a page of ${width}x${height}`, async () =>
    page("return window.innerWidth === args[0] && window.innerHeight === args[1];", [width, height]));
}

// Asks for the engine as a page that translates does; the answer is kept.
async function openDialog() {
  await page(
    `const setup = await import(args[0]);
     window.__engineSetup = setup;
     window.__engineAnswer = "pending";
     setup.ensure_engine_ready(null).then((ready) => { window.__engineAnswer = ready; });
     return true;`,
    [ENGINE_SETUP_MODULE],
  );
  await waitFor("the setup dialog", async () => (await dialogState())?.shown === true);
}

function dialogState() {
  return page(`
    const overlay = document.querySelector(".es-overlay");
    if (!overlay) return null;
    const shownButtons = [...overlay.querySelectorAll(".es-button")].filter((b) => !b.hidden);
    return {
      shown: !overlay.hidden,
      source: overlay.querySelector(".es-source").textContent,
      status: overlay.querySelector(".es-status").textContent,
      buttons: shownButtons.map((b) => ({ text: b.textContent, primary: b.classList.contains("is-primary"), disabled: b.disabled })),
      answer: window.__engineAnswer,
    };`);
}

function pressButton(text) {
  return page(
    `const button = [...document.querySelectorAll(".es-overlay .es-button")].find((b) => !b.hidden && b.textContent === args[0]);
     if (!button) throw new Error("no button " + args[0]);
     button.click();
     return true;`,
    [text],
  );
}

async function answerFolderDialog(folder) {
  let dialogs;
  await waitFor("the folder dialog", async () => {
    dialogs = await call("e2e_open_dialogs");
    return dialogs.fileChooser !== null;
  });
  await call("e2e_answer_dialog", { accept: folder !== null, path: folder });
  return dialogs.fileChooser;
}

test("without a download source the dialog says so before any press and offers a folder of an installed engine", async () => {
  await openDialog();
  const state = await dialogState();
  assert.equal(
    state.status,
    "This app can't download the translation engine. If Quenlit is on this PC, choose its folder to import the engine from it.",
  );
  assert.deepEqual(state.buttons, [
    { text: "Choose folder…", primary: true, disabled: false },
    { text: "Cancel", primary: false, disabled: false },
  ]);
  assert.equal(state.source, "");
  await app.screenshot("engine-setup-no-source-en");
  await pressButton("Cancel");
  await waitFor("the closed dialog", async () => (await dialogState()).answer === false);
});

test("the dialog's buttons are reachable and its texts whole at every window size, in both languages", async () => {
  const sizes = [
    ["small", 960, 640],
    ["medium", 1280, 860],
  ];
  for (const language of ["en", "ja"]) {
    for (const [preset, width, height] of sizes) {
      await reloadWith({ "videoplayer.windowSize.v2": JSON.stringify({ mode: "preset", id: preset }), "videoplayer.uiLanguage.v1": language });
      await waitForSize(width, height);
      await openDialog();
      await app.screenshot(`engine-setup-no-source-${preset}-${language}`);
      assert.deepEqual(await layoutProblems(app, DIALOG_PARTS), [], `${preset}, ${language}`);
    }
    await windowCall("toggle_maximize", "main");
    await waitFor("the maximised window", () => windowCall("is_maximized", "main"));
    await waitFor("the maximised page", async () => page("return window.innerWidth >= 1500;"));
    await openDialog();
    await app.screenshot(`engine-setup-no-source-maximised-${language}`);
    assert.deepEqual(await layoutProblems(app, DIALOG_PARTS), [], `maximised, ${language}`);
    await windowCall("toggle_maximize", "main");
    await waitFor("the restored window", async () => !(await windowCall("is_maximized", "main")));
  }
  await reloadWith({ "videoplayer.windowSize.v2": JSON.stringify({ mode: "preset", id: "medium" }), "videoplayer.uiLanguage.v1": "en" });
});

test("Translate on selected text opens the card, then the setup dialog over it; a cancelled setup closes the card", async () => {
  await page(
    `const core = await import("/assets/i18n-C63Mf2hu.js");
     await core.emitTo(window.__ardevoShell.webviewLabel, "open-files", [args[0]]);
     return true;`,
    [notes],
  );
  await waitFor("the text in the text stage", async () =>
    page("return document.querySelector('#text-stage-body')?.value.includes('committee') === true;"));
  // Selecting with the pointer ends in a mouse-up; the page offers Translate.
  await page(
    `const body = document.querySelector("#text-stage-body");
     body.focus();
     body.setSelectionRange(4, 13);
     const box = body.getBoundingClientRect();
     body.dispatchEvent(new MouseEvent("mouseup", { bubbles: true, clientX: box.left + 40, clientY: box.top + 20 }));
     return true;`,
  );
  await waitFor("the Translate button", async () => page("return document.querySelector('.selection-translate-button') !== null;"));
  await page("document.querySelector('.selection-translate-button').click(); return true;");
  await waitFor("the setup dialog", async () => (await dialogState())?.shown === true);
  await app.screenshot("engine-setup-over-selection");
  // The card is there, waiting, and what shows at its middle is the dialog's layer.
  const covered = () =>
    page(`const card = document.querySelector('.selection-translate-card');
      if (!card) return null;
      const box = card.getBoundingClientRect();
      const top = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      return { result: card.querySelector('.selection-translate-result').textContent, underDialog: top !== null && top.closest('.es-overlay') !== null };`);
  assert.deepEqual(await covered(), { result: "Translating…", underDialog: true });
  assert.deepEqual(await layoutProblems(app, [".es-title", ".es-button"]), []);
  // Presses and Escape on the modal dialog leave the waiting card alone.
  await page(`const dialog = document.querySelector('.es-dialog');
    dialog.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    dialog.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    return true;`);
  assert.deepEqual(await covered(), { result: "Translating…", underDialog: true });
  await pressButton("Cancel");
  await waitFor("the closed dialog", async () => !(await dialogState()).shown);
  assert.equal(await page("return document.querySelector('.selection-translate-card') === null;"), true, "no card after a cancelled setup");
});

test("the live window without an engine shows the whole setup hint naming its own button, the dialog fits it, and its folder button takes a folder", async () => {
  await page("document.querySelector('#live-translate-button').click(); return true;");
  await waitFor("the live window", async () => (await labels()).includes("live-translate"));
  await switchTo("live-translate");
  for (const language of ["en", "ja"]) {
    await page(
      `localStorage.setItem("videoplayer.uiLanguage.v1", args[0]); window.__beforeReload = true; setTimeout(() => location.reload(), 0); return true;`,
      [language],
    );
    await waitFor("the reloaded live page", async () =>
      page("return !window.__beforeReload && document.readyState === 'complete' && document.documentElement.lang === args[0];", [language]));
    await waitFor("the engine line", async () => (await page("return document.querySelector('#lt-engine').textContent;")) !== "");
    const footer = await page(
      "return { engine: document.querySelector('#lt-engine').textContent, toggle: document.querySelector('#lt-toggle').textContent };",
    );
    // The back end's message is in the system's language, English here.
    assert.equal(footer.engine, "The translation model isn't set up. Press ● Listen to open the setup.");
    if (language === "en") {
      assert.equal(footer.toggle, "● Listen");
      assert.ok(footer.engine.includes(footer.toggle), "the hint names the button as it reads");
    }
    await app.screenshot(`live-window-no-engine-${language}`);
    assert.deepEqual(await layoutProblems(app, ["#lt-engine", "#lt-pick-folder", "#lt-toggle", "#lt-status-text"]), [], language);

    await page("document.querySelector('#lt-toggle').click(); return true;");
    await waitFor("the setup dialog in the live window", async () => (await dialogState())?.shown === true);
    await app.screenshot(`live-window-setup-dialog-${language}`);
    assert.deepEqual(await layoutProblems(app, DIALOG_PARTS), [], language);
    await pressButton(language === "en" ? "Cancel" : "キャンセル");
    await waitFor("the closed dialog", async () => !(await dialogState()).shown);

    // A session that failed to capture: the back end's message, whole, in
    // the header and the footer, with every tool still in its row.
    const captureFailed = "Couldn't capture PC audio: Connection refused — Check that the PC's sound service (PulseAudio or PipeWire) is running, then press ● Listen again.";
    await call("e2e_emit_event", { event: "live-translate://status", payload: { phase: "error", message: captureFailed } });
    await waitFor("the error shown", async () => (await page("return document.querySelector('#lt-status-text').textContent;")) === captureFailed);
    await app.screenshot(`live-window-capture-error-${language}`);
    assert.deepEqual(
      await layoutProblems(app, ["#lt-status-text", "#lt-engine", "#lt-toggle", ".lt-tool", "#lt-pick-folder"]),
      [],
      language,
    );
  }
  await page(`localStorage.setItem("videoplayer.uiLanguage.v1", "en"); return true;`);

  // The footer's folder button: the shell's folder dialog, titled in the
  // page's language (Japanese since the last reload), and the folder that
  // comes back becomes the engine root as it is.
  assert.equal(await page("return document.querySelector('#lt-pick-folder').hidden;"), false);
  await page("document.querySelector('#lt-pick-folder').click(); return true;");
  const chooser = await answerFolderDialog(engineFolder);
  assert.equal(chooser.title, "「Quenlit」のフォルダを選んでください");
  await waitFor("the engine line", async () =>
    (await page("return document.querySelector('#lt-engine').textContent;")) === `エンジン: ${engineFolder}`);
  assert.equal(await page("return document.querySelector('#lt-pick-folder').hidden;"), true);
  assert.equal(await page("return JSON.parse(localStorage.getItem('videoplayer.liveTranslate.v1')).root;"), engineFolder);
  await page(
    `const settings = JSON.parse(localStorage.getItem('videoplayer.liveTranslate.v1'));
     localStorage.setItem('videoplayer.liveTranslate.v1', JSON.stringify({ ...settings, root: null }));
     return true;`,
  );
  await app.session.switchToWindow(mainHandle);
  await windowCall("close", "live-translate");
  await waitFor("the live window closed", async () => !(await labels()).includes("live-translate"));
});

test("a chosen folder without an engine is refused with the reason; one with an engine is imported at once", async () => {
  await openDialog();
  const empty = path.join(path.dirname(engineFolder), "empty");
  await mkdir(empty, { recursive: true });
  await pressButton("Choose folder…");
  const chooser = await answerFolderDialog(empty);
  assert.equal(chooser.title, "Choose the Quenlit folder");
  await waitFor("the refusal", async () => (await dialogState()).status === "Couldn't find the Quenlit folder", 30_000);
  assert.deepEqual((await dialogState()).buttons, [
    { text: "Choose folder…", primary: true, disabled: false },
    { text: "Cancel", primary: false, disabled: false },
  ]);
  assert.equal((await dialogState()).answer, "pending");
  await app.screenshot("engine-setup-folder-refused-en");
  assert.deepEqual(await layoutProblems(app, DIALOG_PARTS), []);

  await pressButton("Choose folder…");
  await answerFolderDialog(engineFolder);
  await waitFor("the page's answer", async () => (await dialogState()).answer !== "pending", 30_000);
  assert.equal((await dialogState()).answer, true);
  const engineRoot = path.join(app.profile.env.XDG_DATA_HOME, "com.tovaro.velparo", "live-translate");
  const record = JSON.parse(await readFile(path.join(engineRoot, "data", "engine", "installation.json"), "utf8"));
  assert.ok(record.llama_server.startsWith(engineRoot), record.llama_server);
  assert.equal(existsSync(record.model_path), true);
});
