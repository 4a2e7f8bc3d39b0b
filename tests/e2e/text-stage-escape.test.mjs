// Escape pressed in the text area, with a word selected there by a real
// double-click and the Translate offer or the translation card shown: the
// popups close wherever the focus is, and the text area's own Escape takes
// the text back to the list as before, asking first about unsaved changes.
// Pointer and keys are the real ones (xdotool under a window manager).
import assert from "node:assert/strict";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { startAppUnderWindowManager, waitForMainPage } from "./lib/harness.mjs";
import { installFakeEngine } from "./lib/fake-engine.mjs";
import { imagePageTools } from "./lib/image-tools-page.mjs";
import { canConnect, waitFor } from "./lib/processes.mjs";
import { realPointerTools } from "./lib/real-pointer.mjs";

// A long word, so that a double-click near the text's start meets it.
const WORD = "extraordinarily";

let folder;
let notes;
let app;

before(async () => {
  // A server already answering there would be used as it is.
  assert.equal(await canConnect(17960), false, "port 17960 is busy");
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-text-escape-"));
  const dataHome = path.join(folder, "data");
  const expected = await installFakeEngine(dataHome);
  notes = path.join(folder, "notes.txt");
  await writeFile(notes, `${`${WORD} `.repeat(12)}\n`.repeat(20));
  app = await startAppUnderWindowManager({
    screen: { width: 1366, height: 768 },
    env: { XDG_DATA_HOME: dataHome, ...expected },
    ready: waitForMainPage,
  });
});

after(async () => {
  await app?.stop();
  if (folder) await rm(folder, { recursive: true, force: true });
});

test("Escape in the text area closes the Translate offer or the card, and the text goes back to the list as before", async () => {
  const { page, open, waitForDialog, answerDialog } = imagePageTools(() => app);
  const { xdotool, windowAtRest } = realPointerTools(() => app, page);
  const place = await windowAtRest();
  const pointAt = ({ x, y }) => xdotool("mousemove", Math.round(place.viewX + x), Math.round(place.viewY + y));
  const textShown = () => page(
    "return !document.querySelector('#text-stage').hidden && document.querySelector('#text-stage-body').value.startsWith(args[0]);", [WORD]);
  const popupCount = () => page("return document.querySelectorAll('.selection-translate-button, .selection-translate-card').length;");

  // [the popup shown, the text edited first, the answer to the question]
  const rows = [
    ["offer", false, null],
    ["card", false, null],
    ["offer", true, "leave"],
    ["card", true, "leave"],
    ["offer", true, "stay"],
    ["card", true, "stay"],
  ];
  for (const [rowIndex, [popup, edited, answer]] of rows.entries()) {
    const row = `${popup}, ${edited ? `edited, ${answer}` : "unchanged"}`;
    if (!(await textShown())) {
      await open(notes);
      await waitFor(`the text stage (${row})`, textShown);
    }
    if (edited) {
      await page(`const body = document.querySelector('#text-stage-body');
        body.value += 'More.';
        body.dispatchEvent(new Event('input'));
        return true;`);
    }
    // A double-click on the first word of a line puts the focus in the text
    // area and selects the word; the offer comes at the pointer. Each row
    // takes its own line: presses at one spot in quick succession would
    // count on as a triple-click.
    const box = await page(
      `const body = document.querySelector('#text-stage-body');
       const r = body.getBoundingClientRect();
       return { x: r.left, y: r.top + parseFloat(getComputedStyle(body).paddingTop), line: parseFloat(getComputedStyle(body).lineHeight) };`);
    pointAt({ x: box.x + 40, y: box.y + box.line * (rowIndex + 0.5) });
    xdotool("click", "--repeat", 2, "--delay", 80, 1);
    await waitFor(`the Translate offer (${row})`, () => page(
      `const body = document.querySelector('#text-stage-body');
       return body.value.slice(body.selectionStart, body.selectionEnd) === args[0]
         && document.querySelector('.selection-translate-button') !== null;`, [WORD]));
    if (popup === "card") {
      pointAt(await page(`const r = document.querySelector('.selection-translate-button').getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`));
      xdotool("click", 1);
      await waitFor(`the card's translation (${row})`, () =>
        page("return document.querySelector('.selection-translate-result')?.textContent === args[0];", [`訳:${WORD}`]), 30_000);
    }
    assert.equal(await page("return document.activeElement?.id;"), "text-stage-body", `${row}: the focus is in the text area`);

    xdotool("key", "Escape");
    let popupsAtQuestion = null;
    if (edited) {
      await waitForDialog(`the unsaved-changes question (${row})`, (dialogs) => dialogs.message !== null);
      popupsAtQuestion = await popupCount();
      await answerDialog(answer === "leave");
    }
    const stage = answer === "stay" ? "text" : "list";
    await waitFor(`the ${stage} after Escape (${row})`, () => page(
      "return document.querySelector('#text-stage').hidden === (args[0] === 'list') && document.querySelector('#empty').hidden === (args[0] === 'text');",
      [stage]));
    // The page's steps after the key and the answer have run.
    await page("await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))); return true;");
    // A popup left over the list would be pressed by the next row's clicks.
    const outcome = { row, popups: await popupCount(), popupsAtQuestion };
    assert.deepEqual(outcome, { row, popups: 0, popupsAtQuestion: edited ? 0 : null });
  }
  await app.screenshot("text-stage-escape");
});
