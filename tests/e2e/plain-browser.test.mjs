// The main page in a plain browser (WebKitGTK's MiniBrowser, no shell): it
// shows the open-or-drop screen, opens a picked file from an object URL, and
// reports nothing a missing back end would cause.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync } from "node:fs";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import http from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { appBinary, makeProfile, removeProfile, startDisplay } from "./lib/harness.mjs";
import { freePort, startChild, waitFor } from "./lib/processes.mjs";
import { WebDriverSession, driverRequest } from "./lib/webdriver.mjs";

// Recorded from before the page's own scripts run.
const CAPTURE_SCRIPT = `window.__pageErrors = [];
window.addEventListener("error", (e) => {
  // Script errors, and bundles or styles that failed to load; a media file
  // that cannot play is the page's own business.
  if (e instanceof ErrorEvent) __pageErrors.push(String(e.message));
  else if (e.target?.tagName === "SCRIPT" || e.target?.tagName === "LINK") __pageErrors.push("failed to load " + (e.target.src || e.target.href));
}, true);
window.addEventListener("unhandledrejection", (e) => __pageErrors.push(String(e.reason?.message ?? e.reason)));
const consoleError = console.error.bind(console);
console.error = (...args) => { __pageErrors.push(args.map(String).join(" ")); consoleError(...args); };`;

const CONTENT_TYPES = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css" };

let folder;
let clip;
let broken;
let picture;
let xvfb;
let server;
let driver;
let session;
let profile;

function miniBrowser() {
  const found = readdirSync("/usr/lib")
    .map((name) => path.join("/usr/lib", name, "webkit2gtk-4.1", "MiniBrowser"))
    .find((candidate) => existsSync(candidate));
  if (!found) throw new Error("MiniBrowser of WebKitGTK 4.1 not found");
  return found;
}

// The pages as bundled for the application under test.
function servePages(dist) {
  return http.createServer(async (request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    if (url.pathname === "/__capture-errors.js") {
      response.writeHead(200, { "Content-Type": "text/javascript" });
      response.end(CAPTURE_SCRIPT);
      return;
    }
    const file = path.join(dist, path.normalize(url.pathname).replace(/^(\.\.[/\\])+/, ""));
    try {
      let body = await readFile(file);
      if (url.pathname === "/index.html") {
        body = body.toString().replace("<head>", '<head>\n    <script src="/__capture-errors.js"></script>');
      }
      response.writeHead(200, { "Content-Type": CONTENT_TYPES[path.extname(file)] ?? "application/octet-stream" });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
}

before(async () => {
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-browser-"));
  clip = path.join(folder, "clip.mp4");
  broken = path.join(folder, "broken.mp4");
  execFileSync("ffmpeg", ["-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x180:rate=25",
    "-t", "4", "-c:v", "libx264", "-pix_fmt", "yuv420p", clip]);
  await writeFile(broken, Buffer.alloc(40_000, 7));
  picture = path.join(folder, "picture.png");
  execFileSync("ffmpeg", ["-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240", "-frames:v", "1", picture]);

  const dist = path.join(path.dirname(path.dirname(appBinary())), "web-dist");
  server = servePages(dist);
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));

  const started = await startDisplay();
  xvfb = started.xvfb;
  profile = await makeProfile();
  const port = await freePort();
  driver = startChild("WebKitWebDriver", "WebKitWebDriver", [`--port=${port}`], {
    env: { ...process.env, ...profile.env, DISPLAY: started.display },
  });
  const url = `http://127.0.0.1:${port}`;
  await waitFor("WebKitWebDriver", async () => {
    try {
      await driverRequest(url, "GET", "/status", undefined, 2_000);
      return true;
    } catch {
      return false;
    }
  });
  session = await WebDriverSession.create(url, {
    alwaysMatch: { "webkitgtk:browserOptions": { binary: miniBrowser(), args: ["--automation"] } },
  });
});

after(async () => {
  await session?.close();
  await driver?.stop();
  await xvfb?.stop();
  await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
  if (profile) await removeProfile(profile);
  if (folder) await rm(folder, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
});

async function page(script, args = []) {
  const answer = await session.evaluate(script, args);
  if ("error" in answer) throw new Error(answer.error);
  return answer.value;
}

async function open(pathname) {
  await session.request("POST", "/url", { url: `http://127.0.0.1:${server.address().port}${pathname}` }, 30_000);
  await waitFor("the page's start-up", async () =>
    page("return document.readyState === 'complete' && document.documentElement.lang !== '';"));
}

async function findElement(selector) {
  const found = await session.request("POST", "/element", { using: "css selector", value: selector });
  return Object.values(found)[0];
}

async function pickFile(file) {
  await session.request("POST", `/element/${await findElement("#file-input")}/value`, { text: file });
}

const status = () => page("return document.querySelector('#status').textContent;");

test("the page starts on the open-or-drop screen without the window frame", async () => {
  await open("/index.html");
  await page("localStorage.setItem('videoplayer.uiLanguage.v1', 'en'); return true;");
  await open("/index.html?en");
  const screen = await page(`const shown = (selector) => getComputedStyle(document.querySelector(selector)).display !== 'none';
    return { frame: document.body.classList.contains('has-file-browser'), fallback: shown('#empty-fallback'),
             browser: shown('#file-browser'), controls: shown('.window-controls'), back: shown('#media-back'),
             offer: shown('#resume-banner'), footer: shown('.controls'),
             text: document.querySelector('#empty-fallback .empty-fallback-title').textContent };`);
  assert.deepEqual(screen, {
    frame: false, fallback: true, browser: false, controls: false, back: false, offer: false, footer: false,
    text: "Open a video, audio, or image file, or drop it here",
  });

  await page("document.querySelector('#empty-open-new-button').click(); return true;");
  assert.equal(await status(), "Opening in a new window is only available in the desktop app.");
});

test("a picked file plays from an object URL and an unplayable one is reported", async () => {
  await pickFile(clip);
  await waitFor("the picked clip", async () =>
    page("const v = document.querySelector('#video'); return v.readyState >= 1 && v.src.startsWith('blob:');"));
  assert.deepEqual(
    await page("return [document.querySelector('#filename').textContent, document.body.classList.contains('has-media'), document.querySelector('#empty').hidden, document.querySelector('#video').videoWidth];"),
    ["clip.mp4", true, true, 320],
  );

  await pickFile(broken);
  await waitFor("the failure message", async () => (await status()) === "Couldn't play this file.");
  assert.deepEqual(await page("return window.__pageErrors;"), []);
});

test("with an image open, the image view's open button opens the picker and the chosen file replaces the image", async () => {
  await pickFile(picture);
  await waitFor("the picked image", async () =>
    page("const image = document.querySelector('#image-view'); return document.body.classList.contains('is-image-only') && image.complete && image.naturalWidth === 320;"));
  // The picker opens as the file input's click; held back here, where the
  // test chooses the file itself.
  await page(`window.__pickerOpened = false;
    document.querySelector('#file-input').addEventListener('click', (event) => { window.__pickerOpened = true; event.preventDefault(); }, { once: true });
    return true;`);
  // A pointer click: the button must be shown and not covered.
  await session.request("POST", `/element/${await findElement("#image-open-button")}/click`, {});
  assert.equal(await page("return window.__pickerOpened;"), true);
  assert.equal(await status(), "Choose a file…");

  await pickFile(clip);
  await waitFor("the chosen clip", async () =>
    page("const v = document.querySelector('#video'); return v.readyState >= 1 && document.querySelector('#filename').textContent === 'clip.mp4';"));
  assert.deepEqual(
    await page("return [document.body.classList.contains('is-image-only'), document.querySelector('#image-stage').hidden];"),
    [false, true],
  );
  assert.deepEqual(await page("return window.__pageErrors;"), []);
});

test("with an image open, the image sidebar keeps no room at its top for a window frame it does not have", async () => {
  await pickFile(picture);
  await waitFor("the picked image", async () =>
    page("const image = document.querySelector('#image-view'); return document.body.classList.contains('is-image-only') && image.complete;"));
  const sidebar = await page(
    `const aside = document.querySelector('#image-sidebar');
     const style = getComputedStyle(aside);
     const hint = document.querySelector('#image-playlist-hint');
     const r = hint.getBoundingClientRect();
     return { paddings: [style.paddingTop, style.paddingRight, style.paddingBottom], hint: !hint.hidden,
              hintOnTop: document.elementFromPoint(r.left + 4, r.top + 4) === hint };`);
  assert.deepEqual(sidebar, { paddings: ["8px", "8px", "8px"], hint: true, hintOnTop: true });
});
