// The access check of the real application: a remote page shown in a web
// view labelled like the YouTube player can call nothing, not even listen.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import http from "node:http";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, test } from "node:test";
import { I18N_MODULE, startApp } from "./lib/harness.mjs";
import { waitFor } from "./lib/processes.mjs";

const fixture = path.join(path.dirname(fileURLToPath(import.meta.url)), "fixtures", "player-fixture.html");
let app;
let server;
let report = null;

before(async () => {
  const page = await readFile(fixture);
  server = http.createServer((request, response) => {
    if (request.method === "POST" && request.url === "/report") {
      let body = "";
      request.on("data", (chunk) => (body += chunk));
      request.on("end", () => {
        report = JSON.parse(body);
        response.end();
      });
      return;
    }
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    response.end(page);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  app = await startApp();
});

after(async () => {
  await app?.stop();
  await new Promise((resolve) => server?.close(resolve));
});

test("every call from a remote page in the player web view is refused", async () => {
  const leak = await app.evaluate(
    `const [module] = args;
     const core = await import(module);
     window.__leaks = [];
     await core.listen("acl-leak", (m) => window.__leaks.push(m.payload));
     return true;`,
    [I18N_MODULE],
  );
  assert.deepEqual(leak, { value: true });

  const url = `http://127.0.0.1:${server.address().port}/player.html`;
  assert.deepEqual(
    await app.call("e2e_open_window", {
      label: "youtube-study",
      webviewLabel: "youtube-study-player",
      url,
    }),
    { value: null },
  );
  await waitFor("the fixture's report", () => report !== null, 20_000);

  assert.equal(report.shellFlag, "undefined");
  for (const result of report.results) {
    assert.equal(result.answered, false, `${result.command} was answered`);
  }
  for (const command of ["take_open_paths", "allow_video", "youtube_study_event", "event.listen",
    "e2e_emit_from_worker"]) {
    assert.ok(
      app.app.output.includes(`ardevo e2e refused: Command ${command} not allowed by ACL\n`),
      `no refusal recorded for ${command}`,
    );
  }
  // A sentinel emitted now from a worker thread arrives after any event the
  // refused calls could have caused, as worker emits reach the page in order.
  await app.evaluate(
    `const [module] = args;
     const core = await import(module);
     let arrived;
     const sentinel = new Promise((resolve) => (arrived = resolve));
     const stop = await core.listen("acl-sentinel", arrived);
     await core.invoke("e2e_emit_from_worker", { event: "acl-sentinel", count: 1 });
     await sentinel;
     stop();
     return true;`,
    [I18N_MODULE],
    20_000,
  );
  assert.deepEqual(await app.evaluate("return window.__leaks;"), { value: [] });
});
