// Single instance and the end of the process: a second start hands over its
// arguments and exits 0; a socket left by a killed instance does not block
// the next start; closing the last window ends the process with 0.
import assert from "node:assert/strict";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { I18N_MODULE, appBinary, appEnvironment, launchApp, startApp } from "./lib/harness.mjs";
import { exitWithin, startChild } from "./lib/processes.mjs";

let folder;
let clip;

before(async () => {
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-life-"));
  clip = path.join(folder, "lesson 1.mp4");
  await writeFile(clip, "");
});

after(async () => {
  if (folder) await rm(folder, { recursive: true, force: true });
});

// Starts the program a second time beside `app`; answers its exit. Its speed
// is measured by bench/shell/second-start.
async function secondStart(app, args) {
  const second = startChild("second start", appBinary(), args, {
    env: appEnvironment(app.display, app.profile),
    cwd: folder,
  });
  const exit = await exitWithin(second, 10_000);
  return { ...exit, output: second.output };
}

test("a second start hands its arguments to the running instance and exits 0", async () => {
  const app = await startApp();
  try {
    await app.evaluate(
      `const [module] = args;
       const core = await import(module);
       window.__opened = [];
       await core.listen("open-files", (m) => window.__opened.push(m.payload));
       return true;`,
      [I18N_MODULE],
    );
    const second = await secondStart(app, [clip]);
    assert.deepEqual({ code: second.code, signal: second.signal }, { code: 0, signal: null });
    const opened = await app.evaluate(
      `const deadline = Date.now() + 5000;
       while (window.__opened.length === 0 && Date.now() < deadline) {
         await new Promise((r) => setTimeout(r, 20));
       }
       return window.__opened;`,
    );
    assert.deepEqual(opened, { value: [[clip]] });
    assert.ok(app.app.running, "the first instance ended");
  } finally {
    await app.stop();
  }
});

test("a start after the running instance was killed takes its place", async () => {
  const app = await startApp();
  try {
    await app.session.close();
    await app.driver.stop();
    app.session = null;
    app.driver = null;
    const killed = await app.app.stop("SIGKILL");
    assert.equal(killed.signal, "SIGKILL");

    const { app: next } = await launchApp(app.display, app.profile, []);
    app.app = next;
    const second = await secondStart(app, [clip]);
    assert.equal(second.code, 0);
    assert.ok(next.running, "the new instance ended");
  } finally {
    await app.stop();
  }
});

test("closing the last window ends the process with exit code 0", async () => {
  const app = await startApp();
  try {
    await app.evaluate(
      `const { getCurrentWindow } = await import("/assets/window-ByeW4p_v.js");
       getCurrentWindow().close();
       return true;`,
    ).catch(() => {});
    const exit = await exitWithin(app.app, 10_000);
    assert.deepEqual(exit, { code: 0, signal: null });
  } finally {
    await app.stop();
  }
});
