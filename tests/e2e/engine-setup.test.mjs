// Engine setup through the real application: the status command finds a
// sibling application's folder in the home folder, the import runs through
// its five steps with "live-engine://progress" events seen by the page, and
// the installation is then reported.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, test } from "node:test";
import { I18N_MODULE, startApp } from "./lib/harness.mjs";
import { makeImportSource } from "./lib/import-source.mjs";

let app;
let sibling;

before(async () => {
  app = await startApp();
  sibling = path.join(app.profile.env.HOME, "Quenlit-1.2");
  await makeImportSource(sibling, "/media/old/Quenlit-1.2");
});

after(async () => {
  await app?.stop();
});

test("the status names the sibling folder before an installation", async () => {
  const answer = await app.call("live_engine_status", { root: null });
  assert.equal(answer.error, undefined);
  assert.equal(answer.value.installed, false);
  assert.equal(answer.value.quenlitFolder, sibling);
  assert.equal(answer.value.running, false);
  assert.equal(typeof answer.value.downloadBytes, "number");
  // What the import copies: the two runtime folders and the three files.
  assert.equal(answer.value.importBytes, 10 + (3 << 20) + (2 << 20) + 15 + 10 + (1 << 20));
});

test("an unknown source fails with its message and leaves nothing installed", async () => {
  const answer = await app.call("live_engine_install", { source: "usb" });
  assert.equal(answer.error, "unknown source: usb");
  const status = await app.call("live_engine_status", {});
  assert.equal(status.value.installed, false);
  assert.equal(status.value.running, false);
});

test("an import reports five steps to the page and installs the engines", async () => {
  const result = await app.evaluate(
    `const [module, root] = args;
     const core = await import(module);
     const received = [];
     const stop = await core.listen("live-engine://progress", (m) => received.push(m.payload));
     let answer;
     try {
       answer = { value: await core.invoke("live_engine_install", { source: "import", root }) };
     } catch (error) {
       answer = { error: String(error?.message ?? error) };
     }
     // Events are delivered in order; the last one may trail the answer.
     const deadline = Date.now() + 5000;
     while (!received.some((p) => p.step === 5 && p.done === p.total) && Date.now() < deadline) {
       await new Promise((r) => setTimeout(r, 20));
     }
     stop();
     return { answer, received };`,
    [I18N_MODULE, sibling],
    60_000,
  );
  assert.equal(result.error, undefined);
  const { answer, received } = result.value;
  assert.deepEqual(answer, { value: null });
  const starts = received.filter((p) => p.done === 0).map((p) => p.step);
  assert.deepEqual(starts, [1, 2, 3, 4, 5]);
  assert.ok(received.every((p) => p.steps === 5 && p.done <= p.total));
  assert.equal(received[0].total, (3 << 20) + 10);
  assert.deepEqual(Object.keys(received[0]).sort(), ["done", "label", "step", "steps", "total"]);

  const status = await app.call("live_engine_status", { root: null });
  assert.deepEqual(
    { installed: status.value.installed, quenlitFolder: status.value.quenlitFolder },
    { installed: true, quenlitFolder: null },
  );
});
