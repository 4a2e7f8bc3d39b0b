// The engine setup dialog takes the focus from the text behind it: with no
// engine installed, Translate on a word selected in the text stage opens the
// dialog, and keys typed then (Tab and Shift+Tab included) change nothing in
// the text. Tab and Shift+Tab go round the dialog's enabled buttons. Cancel,
// and an import from a folder chosen with "Choose folder…", give the focus
// back to the text area. Escape while the dialog is shown does what it did
// before: the text area's Escape takes the text back to the list, also when a
// file selected in the list would make the window's own Escape only clear
// that selection. Pointer and keys are the real ones (xdotool under a window
// manager).
import assert from "node:assert/strict";
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { startAppUnderWindowManager, waitForMainPage } from "./lib/harness.mjs";
import { imagePageTools } from "./lib/image-tools-page.mjs";
import { makeImportSource } from "./lib/import-source.mjs";
import { waitFor } from "./lib/processes.mjs";
import { realPointerTools } from "./lib/real-pointer.mjs";

// A long word, so that a double-click near the text's start meets it.
const WORD = "extraordinarily";
const TEXT = `${`${WORD} `.repeat(12)}\n`.repeat(20);

let folder;
let notes;
let app;
// A folder of an installed engine outside every place the program looks in
// itself, for "Choose folder…"; a sibling folder the program finds itself,
// made while a test needs the Import button too.
let importFolder;
let siblingFolder;
// The one entry of the desktop folder that the file list starts in.
const LISTED = "listed.txt";

before(async () => {
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-setup-focus-"));
  notes = path.join(folder, "notes.txt");
  await writeFile(notes, TEXT);
  app = await startAppUnderWindowManager({
    screen: { width: 1366, height: 768 },
    prepare: async (profile) => {
      const desktop = path.join(profile.env.HOME, "Desktop");
      await mkdir(desktop);
      await writeFile(path.join(desktop, LISTED), "listed\n");
      await writeFile(path.join(profile.env.XDG_CONFIG_HOME, "user-dirs.dirs"), 'XDG_DESKTOP_DIR="$HOME/Desktop"\n');
      importFolder = path.join(profile.env.HOME, "apps", "engines 2");
      await makeImportSource(importFolder, "/media/old/engines");
      siblingFolder = path.join(profile.env.HOME, "Quenlit-1.2");
    },
    ready: waitForMainPage,
  });
});

after(async () => {
  await app?.stop();
  if (folder) await rm(folder, { recursive: true, force: true });
});

const { page, open } = imagePageTools(() => app);
const { xdotool, moveSeen } = realPointerTools(() => app, page);
const textShown = () => page(
  "return !document.querySelector('#text-stage').hidden && document.querySelector('#text-stage-body').value === args[0];", [TEXT]);
const listShown = () => page("return document.querySelector('#text-stage').hidden && !document.querySelector('#empty').hidden;");
const dialogShown = () => page("return document.querySelector('.es-overlay:not([hidden])') !== null;");
const focus = () => page(
  "const active = document.activeElement; return active?.closest('.es-overlay') ? 'dialog' : (active?.id || active?.tagName);");
const centreOf = (selector) => page(
  `const box = document.querySelector(args[0]).getBoundingClientRect();
   return { x: box.left + box.width / 2, y: box.top + box.height / 2 };`, [selector]);
// The dialog's buttons in their order; the focused one is named by its place.
const BUTTON_NAMES = "['import', 'download', 'choose', 'cancel']";
const LABEL_OF_FOCUS = `const active = document.activeElement;
  const buttons = [...document.querySelectorAll('.es-overlay .es-button')];
  const label = active?.classList.contains('es-dialog') ? 'dialog'
    : buttons.includes(active) ? ${BUTTON_NAMES}[buttons.indexOf(active)] : (active?.id || active?.tagName);`;

// Selects the word at the start of a line with a double-click and presses
// Translate; with no engine the setup dialog opens.
async function translateWordOfLine(line) {
  const box = await page(
    `const body = document.querySelector('#text-stage-body');
     const r = body.getBoundingClientRect();
     return { x: r.left, y: r.top + parseFloat(getComputedStyle(body).paddingTop), line: parseFloat(getComputedStyle(body).lineHeight) };`);
  await moveSeen({ x: box.x + 40, y: box.y + box.line * (line + 0.5) });
  xdotool("click", "--repeat", 2, "--delay", 80, 1);
  await waitFor("the Translate offer", () => page(
    `const body = document.querySelector('#text-stage-body');
     return body.value.slice(body.selectionStart, body.selectionEnd) === args[0]
       && document.querySelector('.selection-translate-button') !== null;`, [WORD]));
  assert.equal(await focus(), "text-stage-body", "the focus is in the text area before Translate");
  await moveSeen(await centreOf(".selection-translate-button"));
  xdotool("click", 1);
  await waitFor("the setup dialog", dialogShown, 30_000);
}

// Each test starts from the text shown with no dialog over it; an earlier
// test may have left the dialog open over the list.
async function showTextWithoutDialog() {
  if (await dialogShown()) {
    await page("document.querySelector('.es-overlay .es-button:last-child').click(); return true;");
    await waitFor("the dialog closed", async () => !(await dialogShown()));
  }
  if (!(await textShown())) {
    await open(notes);
    await waitFor("the text stage", textShown, 30_000);
  }
}

// The window's own Escape clears a selection in the file list before it
// would take the text back to the list; the text area's Escape leaves the
// text whatever is selected. So with a file selected, the Escape handed on
// from the dialog shows whose it was. The dialog stays open over the list.
test("Escape in the dialog is the text area's own also while a file is selected in the list", async () => {
  // The first test: the desktop folder is listed once at the start.
  const listed = ".file-browser-item[data-path$='/listed.txt']";
  await waitFor("the listed file", () => page(
    `return document.querySelector(args[0]) !== null
       && !/^(読み込み中…|Loading…)$/.test(document.querySelector('#file-browser-status').textContent);`, [listed]), 30_000);
  await moveSeen(await centreOf(listed));
  xdotool("keydown", "ctrl", "click", 1, "keyup", "ctrl");
  const selected = () => page("return [...document.querySelectorAll('.file-browser-item.is-selected')].map((item) => item.dataset.path.split('/').pop());");
  await waitFor("the file selected", async () => (await selected()).length > 0);
  await open(notes);
  await waitFor("the text stage", textShown, 30_000);
  assert.deepEqual(await selected(), [LISTED], "the selection while the text is shown");
  await translateWordOfLine(6);

  xdotool("key", "Escape");
  await waitFor("the Escape taken", async () => (await listShown()) || (await selected()).length === 0, 30_000);
  assert.deepEqual(
    { list: await listShown(), dialog: await dialogShown(), selected: await selected() },
    { list: true, dialog: true, selected: [LISTED] });
});

test("the setup dialog holds the focus while shown and gives it back to the text area; Escape still leaves the text", async () => {
  await showTextWithoutDialog();
  await translateWordOfLine(0);
  const focusAtOpen = await focus();

  // Letters, then Shift+Tab and Tab round the dialog's edges, each followed
  // by more letters.
  xdotool("type", "zzz");
  xdotool("key", "shift+Tab");
  xdotool("type", "y");
  for (let press = 0; press < 6; press += 1) xdotool("key", "Tab");
  xdotool("type", "q");
  const cancel = await centreOf(".es-overlay .es-actions .es-button:last-child");
  await moveSeen(cancel);
  const whileOpen = { focus: await focus(), textKept: await textShown() };
  await app.screenshot("engine-setup-focus");

  xdotool("click", 1);
  await waitFor("the dialog closed", async () => !(await dialogShown()));
  const afterCancel = { focus: await focus(), textKept: await textShown() };
  assert.deepEqual(
    { focusAtOpen, whileOpen, afterCancel },
    {
      focusAtOpen: "dialog",
      whileOpen: { focus: "dialog", textKept: true },
      afterCancel: { focus: "text-stage-body", textKept: true },
    });

  // Escape with the dialog shown: the text goes back to the list, as the
  // text area's own Escape does; the dialog stays.
  await translateWordOfLine(2);
  xdotool("key", "Escape");
  await waitFor("the list after Escape", listShown, 30_000);
  assert.equal(await dialogShown(), true, "the dialog after Escape");
});

// Waits until the page has handled every key sent so far: input reaches the
// page in order, so a pointer move seen there comes after them. The two
// points take turns, so that each move really moves.
let syncTurn = 0;
async function keysHandled() {
  syncTurn += 1;
  const title = await centreOf(".es-overlay .es-title");
  await moveSeen({ x: title.x + (syncTurn % 2 === 0 ? -20 : 20), y: title.y });
}

test("Tab and Shift+Tab go round the dialog's enabled buttons in both directions", async () => {
  // With a sibling folder found the dialog offers Import as well: three
  // buttons, so that the two directions differ.
  await makeImportSource(siblingFolder, "/media/old/Quenlit-1.2");
  try {
    await showTextWithoutDialog();
    await translateWordOfLine(4);
    assert.deepEqual(
      await page(`const buttons = [...document.querySelectorAll('.es-overlay .es-button')];
        return ${BUTTON_NAMES}.filter((name, i) => !buttons[i].hidden && !buttons[i].disabled);`),
      ["import", "choose", "cancel"]);
    // Where the focus is after each Tab, read when the key is let go.
    await page(`window.__tabLog = [];
      addEventListener('keyup', (event) => {
        if (event.code !== 'Tab' && event.key !== 'Tab') return;
        ${LABEL_OF_FOCUS}
        window.__tabLog.push(label);
      }, true);
      return true;`);
    // [key, the focus after it], from the dialog itself.
    const rows = [
      ["shift+Tab", "cancel"],
      ["shift+Tab", "choose"],
      ["shift+Tab", "import"],
      ["shift+Tab", "cancel"],
      ["Tab", "import"],
      ["Tab", "choose"],
      ["Tab", "cancel"],
      ["Tab", "import"],
    ];
    for (const [key] of rows) xdotool("key", key);
    await keysHandled();
    const log = await page("return window.__tabLog;");
    assert.deepEqual(rows.map(([key], i) => [key, log[i] ?? "no key seen"]), rows);
    assert.equal(await textShown(), true, "the text after the keys");
  } finally {
    await rm(siblingFolder, { recursive: true, force: true });
  }
});

// Runs last: the import installs the engine, so Translate opens no dialog
// afterwards.
test("a click on Choose folder… that imports an engine gives the focus back to the text area", async () => {
  await showTextWithoutDialog();
  await translateWordOfLine(8);
  // Where the focus is, read after a layout, once the import has disabled
  // the buttons: a disabled button that keeps it soon drops it to the body.
  await page(`const choose = document.querySelector('.es-overlay .es-choose');
    window.__focusWhileImporting = null;
    new MutationObserver((records, observer) => {
      if (!choose.disabled) return;
      observer.disconnect();
      void document.body.getBoundingClientRect();
      ${LABEL_OF_FOCUS}
      window.__focusWhileImporting = label;
    }).observe(choose, { attributes: true, attributeFilter: ['disabled'] });
    return true;`);
  await moveSeen(await centreOf(".es-overlay .es-choose"));
  xdotool("click", 1);
  await waitFor("the folder dialog", async () => (await app.call("e2e_open_dialogs")).value?.fileChooser != null, 30_000);
  const answer = await app.call("e2e_answer_dialog", { accept: true, path: importFolder });
  assert.equal(answer.error, undefined, answer.error);
  await waitFor("the dialog closed by the import", async () => !(await dialogShown()), 60_000);
  assert.deepEqual(
    { whileImporting: await page("return window.__focusWhileImporting;"), focus: await focus(), textKept: await textShown() },
    { whileImporting: "dialog", focus: "text-stage-body", textKept: true });
});
