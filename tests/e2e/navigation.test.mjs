// The application's web views stay on its own pages: a remote address set by
// script, a remote frame and a page of the asset server never load in them;
// a web link the user clicks opens in the system's browser instead.
import assert from "node:assert/strict";
import { chmod, mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import http from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { startApp } from "./lib/harness.mjs";
import { waitFor } from "./lib/processes.mjs";

let app;
let folder;
let server;
let openedLog;
const requests = [];

// A recording stand-in for the web browser: the default handler of http and
// https addresses in the app's own XDG folders.
async function installRecordingBrowser(profileEnv) {
  const recorder = path.join(folder, "browser.sh");
  openedLog = path.join(folder, "opened.txt");
  await writeFile(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openedLog}'\n`);
  await chmod(recorder, 0o755);
  const applications = path.join(profileEnv.XDG_DATA_HOME, "applications");
  await mkdir(applications, { recursive: true });
  await writeFile(
    path.join(applications, "ardevo-test-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${recorder} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n`,
  );
  await writeFile(
    path.join(profileEnv.XDG_CONFIG_HOME, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=ardevo-test-browser.desktop\nx-scheme-handler/https=ardevo-test-browser.desktop\n",
  );
}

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
  await installRecordingBrowser(app.profile.env);
});

after(async () => {
  await app?.stop();
  await new Promise((resolve) => server?.close(resolve));
  if (folder) await rm(folder, { recursive: true, force: true });
});

test("scripted navigations leave the app pages never; a clicked web link opens in the browser", async () => {
  const remote = `http://127.0.0.1:${server.address().port}`;
  assert.deepEqual(await app.call("allow_video", { path: path.join(folder, "drawing.svg") }), { value: null });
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
