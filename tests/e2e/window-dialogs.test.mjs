// Dialogs belong to the window whose page asked for them: the media picker,
// the page's own file and folder dialogs and its message boxes are modal to
// that window, never to the main window in its place.
import assert from "node:assert/strict";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { I18N_MODULE, startApp } from "./lib/harness.mjs";
import { livePageTools } from "./lib/live-pages.mjs";
import { waitFor } from "./lib/processes.mjs";

let app;
let folder;
let playerLabel;
const { page, call, switchTo } = livePageTools(() => app);

before(async () => {
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-dialogs-"));
  const clip = path.join(folder, "lesson 1.mp4");
  await writeFile(clip, "");
  app = await startApp();
  const existing = await call("window.labels");
  await call("open_in_new_window", { path: clip });
  await call("open_live_translate_window");
  await waitFor("the player and live windows", async () => {
    const labels = await call("window.labels");
    playerLabel = labels.find((label) => label.startsWith("player-") && !existing.includes(label));
    return playerLabel !== undefined && labels.includes("live-translate");
  });
});

after(async () => {
  await app?.stop();
  if (folder) await rm(folder, { recursive: true, force: true });
});

// Asks from the driver's current page without waiting for the answer, which
// comes only when the dialog closes; the answer is kept on the page.
function askWithoutWaiting(command, args) {
  return page(
    `const [module, command, named] = args;
     const { invoke } = await import(module);
     window.__dialogAnswer = undefined;
     invoke(command, named).then((value) => { window.__dialogAnswer = { value }; },
                                 (error) => { window.__dialogAnswer = { error: String(error) }; });
     return true;`,
    [I18N_MODULE, command, args],
  );
}

test("each dialog is modal to the window that asked for it", async () => {
  const cases = [
    { window: () => "main", command: "pick_media_file", args: {}, dialog: "fileChooser", cancelled: null },
    { window: () => playerLabel, command: "pick_media_file", args: {}, dialog: "fileChooser", cancelled: null },
    { window: () => "live-translate", command: "pick_media_file", args: {}, dialog: "fileChooser", cancelled: null },
    {
      window: () => "live-translate",
      command: "dialog.open",
      args: { title: "Choose a folder", directory: true },
      dialog: "fileChooser",
      cancelled: null,
    },
    { window: () => playerLabel, command: "dialog.save", args: { title: "Save" }, dialog: "fileChooser", cancelled: null },
    {
      window: () => playerLabel,
      command: "dialog.message",
      args: { message: "Saved", buttons: "okCancel" },
      dialog: "message",
      cancelled: false,
    },
  ];
  for (const { window, command, args, dialog, cancelled } of cases) {
    const label = window();
    const what = `${command} from ${label}`;
    await switchTo(label);
    await askWithoutWaiting(command, args);
    let shown;
    await waitFor(`${what}: the dialog`, async () => {
      shown = (await call("e2e_open_dialogs"))[dialog];
      return shown !== null;
    });
    assert.equal(shown.owner, label, what);
    await call("e2e_answer_dialog", { accept: false });
    await waitFor(`${what}: the answer`, async () => (await page("return window.__dialogAnswer ?? null;")) !== null);
    assert.deepEqual(await page("return window.__dialogAnswer;"), { value: cancelled }, what);
    await waitFor(`${what}: the dialog closed`, async () => {
      const open = await call("e2e_open_dialogs");
      return open.fileChooser === null && open.message === null;
    });
  }
});
