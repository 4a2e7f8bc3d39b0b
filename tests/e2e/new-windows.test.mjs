// Further player windows and the hand-over of paths from outside: a window
// opened with a media path gets it once, a refused path spends its number and
// opens nothing, every window carries the application's icon, and a second
// start's relative path reaches the main page resolved against the second
// start's own working directory.
import assert from "node:assert/strict";
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { I18N_MODULE, appBinary, appEnvironment, startApp } from "./lib/harness.mjs";
import { exitWithin, startChild, waitFor } from "./lib/processes.mjs";
import { topLevelWindows, windowIconSizes } from "./lib/x11.mjs";

const WINDOW_MODULE = "/assets/window-ByeW4p_v.js";

// The refusal texts below are the English ones.
process.env.LANGUAGE = "en";

let app;
let folder;
let clip;
let mainHandle;

before(async () => {
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-windows-"));
  clip = path.join(folder, "lesson 1.mp4");
  await writeFile(clip, "");
  await writeFile(path.join(folder, "notes.txt"), "text");
  await mkdir(path.join(folder, "album.mp4"));
  app = await startApp();
  [mainHandle] = await app.session.windowHandles();
});

after(async () => {
  await app?.stop();
  if (folder) await rm(folder, { recursive: true, force: true });
});

// The outer position of the window the driver is on, physical pixels.
async function outerPosition() {
  const answer = await app.evaluate(
    `const [module] = args;
     const { getCurrentWindow } = await import(module);
     const position = await getCurrentWindow().outerPosition();
     return { x: position.x, y: position.y };`,
    [WINDOW_MODULE],
  );
  assert.equal(answer.error, undefined);
  return answer.value;
}

// The label of every window the driver sees, by handle; the driver is back
// on the main window afterwards.
async function windowLabels() {
  const labels = {};
  for (const handle of await app.session.windowHandles()) {
    await app.session.switchToWindow(handle);
    const label = await app.evaluate("return window.__ardevoShell?.windowLabel ?? null;");
    labels[handle] = label.value;
  }
  await app.session.switchToWindow(mainHandle);
  return labels;
}

test("a refused path fails with the format message and opens no window", async () => {
  for (const refused of [path.join(folder, "notes.txt"), path.join(folder, "album.mp4")]) {
    assert.deepEqual(await app.call("open_in_new_window", { path: refused }), {
      error: "This format can't be opened. Choose a video, audio, or image file.",
    });
  }
  assert.deepEqual(Object.values(await windowLabels()), ["main"]);
});

test("a window opened with a media path takes it once, after the refused numbers", async () => {
  const mainPosition = await outerPosition();
  assert.deepEqual(await app.call("open_in_new_window", { path: clip }), { value: null });
  let handle;
  await waitFor("the new window", async () => {
    const labels = await windowLabels();
    handle = Object.keys(labels).find((key) => labels[key] !== "main");
    return handle !== undefined;
  });
  await app.session.switchToWindow(handle);
  try {
    assert.deepEqual(await app.evaluate("return window.__ardevoShell.windowLabel;"), {
      value: "player-3",
    });
    // The page asks for its path at start-up and opens it.
    await waitFor("the handed-over file in the new window", async () => {
      const shown = await app.evaluate(
        "return document.querySelector('#filename')?.textContent ?? null;",
      );
      return shown.value === "lesson 1.mp4";
    });
    assert.deepEqual(await app.call("take_window_open_path"), { value: null });
    // Beside the main window (the reference when nothing else has the focus),
    // 48 pixels right and down at scale 1.
    assert.deepEqual(await outerPosition(), { x: mainPosition.x + 48, y: mainPosition.y + 48 });
    await app.screenshot("new-window-with-path");
  } finally {
    await app.session.switchToWindow(mainHandle);
  }
  assert.deepEqual(await app.call("take_window_open_path"), { value: null });
});

test("every window, the main one and a further one, carries the application's icon", async () => {
  const windows = (await topLevelWindows(app.display)).filter(
    (window) => window.title === "Ardevo Free" || window.title === "Ardevo",
  );
  assert.deepEqual(windows.map((window) => window.title).sort(), ["Ardevo", "Ardevo Free"]);
  for (const window of windows) {
    assert.deepEqual(await windowIconSizes(app.display, window.id), ["128 x 128"], window.title);
  }
});

test("a second start's relative path reaches the main page resolved", async () => {
  await app.evaluate(
    `const [module] = args;
     const core = await import(module);
     window.__handedOver = [];
     await core.listen("open-files", (m) => window.__handedOver.push(m.payload));
     return true;`,
    [I18N_MODULE],
  );
  const second = startChild("second start", appBinary(), ["lesson 1.mp4", "notes.md"], {
    env: appEnvironment(app.display, app.profile),
    cwd: folder,
  });
  const exit = await exitWithin(second, 10_000);
  assert.deepEqual(exit, { code: 0, signal: null }, second.output);
  await waitFor("the open-files event", async () => {
    const received = await app.evaluate("return window.__handedOver;");
    return received.value?.length > 0;
  });
  assert.deepEqual(await app.evaluate("return window.__handedOver;"), { value: [[clip]] });
  await waitFor("the handed-over file in the main window", async () => {
    const shown = await app.evaluate(
      "return document.querySelector('#filename')?.textContent ?? null;",
    );
    return shown.value === "lesson 1.mp4";
  });
});
