// The engine setup dialog takes the focus from the text behind it: with no
// engine installed, Translate on a word selected in the text stage opens the
// dialog, and keys typed then (Tab and Shift+Tab included) change nothing in
// the text. Cancel gives the focus back to the text area. Escape while the
// dialog is shown does what it did before: the text area's Escape takes the
// text back to the list. Pointer and keys are the real ones (xdotool under a
// window manager).
import assert from "node:assert/strict";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { startAppUnderWindowManager, waitForMainPage } from "./lib/harness.mjs";
import { imagePageTools } from "./lib/image-tools-page.mjs";
import { waitFor } from "./lib/processes.mjs";
import { realPointerTools } from "./lib/real-pointer.mjs";

// A long word, so that a double-click near the text's start meets it.
const WORD = "extraordinarily";
const TEXT = `${`${WORD} `.repeat(12)}\n`.repeat(20);

let folder;
let notes;
let app;

before(async () => {
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-setup-focus-"));
  notes = path.join(folder, "notes.txt");
  await writeFile(notes, TEXT);
  app = await startAppUnderWindowManager({ screen: { width: 1366, height: 768 }, ready: waitForMainPage });
});

after(async () => {
  await app?.stop();
  if (folder) await rm(folder, { recursive: true, force: true });
});

test("the setup dialog holds the focus while shown and gives it back to the text area; Escape still leaves the text", async () => {
  const { page, open } = imagePageTools(() => app);
  const { xdotool, moveSeen } = realPointerTools(() => app, page);
  const textShown = () => page(
    "return !document.querySelector('#text-stage').hidden && document.querySelector('#text-stage-body').value === args[0];", [TEXT]);
  const dialogShown = () => page("return document.querySelector('.es-overlay:not([hidden])') !== null;");
  const focus = () => page(
    "const active = document.activeElement; return active?.closest('.es-overlay') ? 'dialog' : (active?.id || active?.tagName);");
  const centreOf = (selector) => page(
    `const box = document.querySelector(args[0]).getBoundingClientRect();
     return { x: box.left + box.width / 2, y: box.top + box.height / 2 };`, [selector]);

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

  await open(notes);
  await waitFor("the text stage", textShown, 30_000);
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
  await waitFor("the list after Escape", () => page(
    "return document.querySelector('#text-stage').hidden && !document.querySelector('#empty').hidden;"), 30_000);
  assert.equal(await dialogShown(), true, "the dialog after Escape");
});
