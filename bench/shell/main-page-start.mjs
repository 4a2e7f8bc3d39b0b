#!/usr/bin/env node
// Start-up speed of the main page, beside a bare WebKitGTK window
// (MiniBrowser) loading a static page with a <video> of the same file, in one
// run. Not a test: it prints the figures.
//
//   node bench/shell/main-page-start.mjs <ardevo binary> [runs]
//
// Times are from just before the process is spawned:
// - drawn: the page's first contentful paint (app), first animation frame
//   after load (bare page);
// - first frame: when the video's first frame was shown, taken as the moment
//   of reading minus the played time (the clip plays at rate 1 from its first
//   frame on); the bare page also reports requestVideoFrameCallback's time.
// All runs share one cache folder, warmed by a first run that is not counted,
// as GStreamer's plugin registry is on a machine that played media before.
// The app runs with --automation and an inspector server so that the figures
// can be read; the bare browser reports them by fetch to this script.
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync } from "node:fs";
import { mkdir, mkdtemp, readFile, rm } from "node:fs/promises";
import http from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { AppUnderTest, I18N_MODULE, attachDriver, launchApp, makeProfile, removeProfile, startDisplay } from "../../tests/e2e/lib/harness.mjs";
import { startChild, waitFor } from "../../tests/e2e/lib/processes.mjs";

const [binary, runsText = "5"] = process.argv.slice(2);
if (!binary) {
  console.error("usage: bench/shell/main-page-start.mjs <ardevo binary> [runs]");
  process.exit(2);
}
process.env.ARDEVO_E2E_BINARY = path.resolve(binary);
const runs = Number(runsText);

const BARE_PAGE = `<!doctype html><html><head><meta charset="utf-8"><title>bare</title>
<style>html,body{margin:0;height:100%;background:#000}video{max-width:100%;max-height:100%}</style></head>
<body><video id="v" src="/clip.mp4" autoplay muted playsinline></video>
<script>
const v = document.getElementById("v");
const epoch = (t) => performance.timeOrigin + t;
const report = {};
requestAnimationFrame(() => { report.drawn = epoch(performance.now()); });
v.requestVideoFrameCallback((now) => { report.frameCallback = epoch(now); });
setTimeout(() => {
  report.firstFrame = Date.now() - v.currentTime * 1000;
  fetch("/report", { method: "POST", body: JSON.stringify(report) });
}, 3000);
</script></body></html>`;

let sharedCache = null;

async function benchProfile() {
  const profile = await makeProfile();
  profile.env.XDG_CACHE_HOME = sharedCache;
  return profile;
}

function miniBrowser() {
  const found = readdirSync("/usr/lib")
    .map((name) => path.join("/usr/lib", name, "webkit2gtk-4.1", "MiniBrowser"))
    .find((candidate) => existsSync(candidate));
  if (!found) throw new Error("MiniBrowser of WebKitGTK 4.1 not found");
  return found;
}

async function bareRun(display, clip) {
  let resolveReport;
  const reported = new Promise((resolve) => (resolveReport = resolve));
  const server = http.createServer(async (request, response) => {
    if (request.url === "/report") {
      let body = "";
      request.on("data", (chunk) => (body += chunk));
      request.on("end", () => {
        response.end();
        resolveReport(JSON.parse(body));
      });
      return;
    }
    if (request.url === "/clip.mp4") {
      const bytes = await readFile(clip);
      const range = /bytes=(\d+)-(\d*)/.exec(request.headers.range ?? "");
      if (range) {
        const start = Number(range[1]);
        const end = range[2] ? Number(range[2]) : bytes.length - 1;
        response.writeHead(206, {
          "Content-Type": "video/mp4",
          "Content-Range": `bytes ${start}-${end}/${bytes.length}`,
          "Accept-Ranges": "bytes",
        });
        response.end(bytes.subarray(start, end + 1));
      } else {
        response.writeHead(200, { "Content-Type": "video/mp4", "Accept-Ranges": "bytes" });
        response.end(bytes);
      }
      return;
    }
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    response.end(BARE_PAGE);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const profile = await benchProfile();
  const started = Date.now();
  const browser = startChild("MiniBrowser", miniBrowser(), [`http://127.0.0.1:${server.address().port}/`], {
    env: { ...process.env, ...profile.env, DISPLAY: display },
  });
  try {
    const report = await Promise.race([
      reported,
      new Promise((_, reject) => setTimeout(() => reject(new Error("the bare page did not report")), 30_000)),
    ]);
    return {
      drawn: report.drawn - started,
      firstFrame: report.firstFrame - started,
      frameCallback: report.frameCallback - started,
    };
  } finally {
    await browser.stop();
    await new Promise((resolve) => server.close(resolve));
    await removeProfile(profile);
  }
}

async function appRun(display, xvfb, clip) {
  const profile = await benchProfile();
  const parts = { display, xvfb: null, profile };
  const started = Date.now();
  try {
    Object.assign(parts, await launchApp(display, profile, [clip]));
    Object.assign(parts, await attachDriver(parts.inspectorPort));
    const app = new AppUnderTest(parts);
    let figures = null;
    await waitFor("the playing clip", async () => {
      const answer = await app.evaluate(
        `const v = document.querySelector('#video');
         const paint = performance.getEntriesByName('first-contentful-paint')[0];
         if (!paint || !v || v.currentTime < 2) return null;
         return { drawn: performance.timeOrigin + paint.startTime, firstFrame: Date.now() - v.currentTime * 1000 };`,
      );
      figures = answer.value ?? null;
      return figures !== null;
    }, 30_000, 100);
    return { drawn: figures.drawn - started, firstFrame: figures.firstFrame - started };
  } finally {
    await new AppUnderTest(parts).stop();
  }
}

// The app started without a file; the clip is then handed over as a second
// start would, and the time from the hand-over to the first frame shown is
// taken by requestVideoFrameCallback.
async function appOpenRun(display, clip) {
  const profile = await benchProfile();
  const parts = { display, xvfb: null, profile };
  try {
    Object.assign(parts, await launchApp(display, profile));
    Object.assign(parts, await attachDriver(parts.inspectorPort));
    const app = new AppUnderTest(parts);
    await waitFor("the start screen", async () => {
      const answer = await app.evaluate("return document.documentElement.lang !== '' && !!window.__appEvent;");
      return answer.value === true;
    }, 30_000, 100);
    const answer = await app.evaluate(
      `const [module, clip] = args;
       const core = await import(module);
       const v = document.querySelector('#video');
       const shown = new Promise((resolve) => {
         const wait = () => v.requestVideoFrameCallback((now) => resolve(performance.timeOrigin + now));
         v.addEventListener('loadstart', wait, { once: true });
       });
       const sent = Date.now();
       await core.emitTo(window.__ardevoShell.webviewLabel, 'open-files', [clip]);
       return (await shown) - sent;`,
      [I18N_MODULE, clip],
      30_000,
    );
    if ("error" in answer) throw new Error(answer.error);
    return { openToFrame: answer.value };
  } finally {
    await new AppUnderTest(parts).stop();
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

const folder = await mkdtemp(path.join(tmpdir(), "ardevo-bench-"));
const clip = path.join(folder, "clip.mp4");
execFileSync("ffmpeg", ["-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=1280x720:rate=30",
  "-f", "lavfi", "-i", "sine=frequency=440", "-t", "20", "-c:v", "libx264", "-pix_fmt", "yuv420p",
  "-c:a", "aac", "-shortest", clip]);
sharedCache = path.join(folder, "cache");
await mkdir(sharedCache, { recursive: true, mode: 0o700 });
const { display, xvfb } = await startDisplay();
try {
  await bareRun(display, clip);
  await appRun(display, xvfb, clip);
  const app = [];
  const bare = [];
  const opens = [];
  for (let run = 0; run < runs; run++) {
    bare.push(await bareRun(display, clip));
    app.push(await appRun(display, xvfb, clip));
    opens.push(await appOpenRun(display, clip));
  }
  const row = (name, list, key) => `${name.padEnd(28)} ${median(list.map((r) => r[key])).toFixed(0).padStart(6)} ms`;
  console.log(`median of ${runs} runs, from process spawn:`);
  console.log(row("app: start screen drawn", app, "drawn"));
  console.log(row("bare: page drawn", bare, "drawn"));
  console.log(row("app: first video frame", app, "firstFrame"));
  console.log(row("bare: first video frame", bare, "firstFrame"));
  console.log(row("bare: frame callback", bare, "frameCallback"));
  console.log(row("app: hand-over to frame", opens, "openToFrame"));
  const ratio = (key) => (median(app.map((r) => r[key])) / median(bare.map((r) => r[key]))).toFixed(2);
  console.log(`ratio app / bare: drawn ${ratio("drawn")}, first frame ${ratio("firstFrame")}`);
} finally {
  await xvfb.stop();
  await rm(folder, { recursive: true, force: true });
}
