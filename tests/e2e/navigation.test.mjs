// The application's web views stay on its own pages: a remote address set by
// script, a remote frame and a page of the asset server never load in them;
// a web link the user clicks opens in the system's browser instead.
import assert from "node:assert/strict";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import http from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { startApp } from "./lib/harness.mjs";
import { waitFor } from "./lib/processes.mjs";
import { installRecordingBrowser } from "./lib/system-browser.mjs";

let app;
let folder;
let server;
let openedLog;
const requests = [];

async function opened() {
  try {
    return (await readFile(openedLog, "utf8")).split("\n").filter(Boolean);
  } catch {
    return [];
  }
}

before(async () => {
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-navigation-"));
  await writeFile(path.join(folder, "drawing.svg"),
    "<svg xmlns='http://www.w3.org/2000/svg'><script>document.title = 'ran'</script></svg>");
  server = http.createServer((request, response) => {
    requests.push(request.url);
    response.writeHead(200, { "Content-Type": "text/html" });
    response.end("<p>remote</p>");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  app = await startApp();
  openedLog = await installRecordingBrowser(folder, app.profile.env);
});

after(async () => {
  await app?.stop();
  await new Promise((resolve) => server?.close(resolve));
  if (folder) await rm(folder, { recursive: true, force: true });
});

test("scripted navigations leave the app pages never; a clicked web link opens in the browser", async () => {
  const remote = `http://127.0.0.1:${server.address().port}`;
  assert.equal(typeof (await app.call("allow_video", { path: path.join(folder, "drawing.svg") })).value, "string");
  const asset = (await app.evaluate("return window.__ardevoShell.assetBase;")).value +
    encodeURIComponent(path.join(folder, "drawing.svg"));

  const tried = await app.evaluate(
    `const [remote, asset] = args;
     window.__stayed = "still here";
     const frame = document.createElement("iframe");
     frame.src = remote + "/framed.html";
     document.body.append(frame);
     window.open(remote + "/popup.html");
     location.href = asset;
     location.href = remote + "/scripted.html";
     const link = document.createElement("a");
     link.id = "e2e-web-link";
     link.href = remote + "/clicked.html";
     link.textContent = "web link";
     link.style.cssText = "position:fixed;left:10px;top:10px;z-index:99999;padding:20px;background:#fff";
     document.body.append(link);
     return true;`,
    [remote, asset],
  );
  assert.deepEqual(tried, { value: true });

  // A click is a user gesture: the address goes to the system's browser.
  const found = await app.session.request("POST", "/element", { using: "css selector", value: "#e2e-web-link" });
  const id = Object.values(found)[0];
  await app.session.request("POST", `/element/${id}/click`, {});
  await waitFor("the browser to be asked", async () => (await opened()).length > 0);
  assert.deepEqual(await opened(), [`${remote}/clicked.html`]);

  const state = await app.evaluate("return { url: location.href, stayed: window.__stayed, title: document.title };");
  assert.equal(state.value.url, "app://localhost/index.html");
  assert.equal(state.value.stayed, "still here");
  assert.notEqual(state.value.title, "ran");
  // Nothing reached the remote server: not the frame, the pop-up, the
  // scripted navigation or the clicked link.
  assert.deepEqual(requests, []);
});
