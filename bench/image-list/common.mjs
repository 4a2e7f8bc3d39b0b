// What the image-list benches share: folders of one 3000 × 2000 photo of a
// format, an application whose page counts its thumbnail calls, and waiting
// until the page has asked for nothing for a while.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { link, mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { startApp, waitForMainPage } from "../../tests/e2e/lib/harness.mjs";
import { imagePageTools } from "../../tests/e2e/lib/image-tools-page.mjs";
import { waitFor } from "../../tests/e2e/lib/processes.mjs";

export const GIB = 1024 ** 3;
export const gib = (bytes) => `${(bytes / GIB).toFixed(2)} GiB`;
const QUIET_MS = 3000;
const SIZE = "3000x2000";

// The ffmpeg arguments that write one 3000 × 2000 photo of each format; an
// SVG is written as text.
const ENCODERS = {
  jpg: ["-q:v", "3"],
  png: [],
  gif: [],
  webp: ["-c:v", "libwebp", "-quality", "80"],
  avif: ["-c:v", "libaom-av1", "-still-picture", "1", "-cpu-used", "8", "-crf", "40"],
};
export const FORMATS = [...Object.keys(ENCODERS), "svg"];

// The formats of a comma-separated list; exits on an unknown one.
export function parseFormats(text) {
  const formats = text.split(",").filter(Boolean);
  for (const format of formats) {
    if (!FORMATS.includes(format)) {
      console.error(`unknown format ${format}: one of ${FORMATS.join(", ")}`);
      process.exit(2);
    }
  }
  return formats;
}

export const photoName = (index, format = "jpg") => `img${String(index).padStart(4, "0")}.${format}`;

// A 3000 × 2000 SVG of a few thousand shapes, which the web engine draws
// into a bitmap of that size.
function svgPhoto() {
  const shapes = [];
  for (let row = 0; row < 40; row += 1) {
    for (let column = 0; column < 60; column += 1) {
      const hue = (row * 60 + column) % 360;
      shapes.push(`<rect x="${column * 50}" y="${row * 50}" width="48" height="48" fill="hsl(${hue},70%,50%)"/>`);
    }
  }
  return `<svg xmlns="http://www.w3.org/2000/svg" width="3000" height="2000" viewBox="0 0 3000 2000">${shapes.join("")}</svg>\n`;
}

async function writePhoto(format, file) {
  if (format === "svg") {
    await writeFile(file, svgPhoto());
    return;
  }
  execFileSync("ffmpeg", ["-loglevel", "error", "-f", "lavfi", "-i", `testsrc2=size=${SIZE}`, "-frames:v", "1", ...ENCODERS[format], file]);
}

// A folder of `count` hard links of one photo of the format. The back end's
// thumbnail cache keys them apart by path.
export async function photoFolder(root, format, count) {
  const source = path.join(root, `source.${format}`);
  await writePhoto(format, source);
  const folder = path.join(root, format);
  await mkdir(folder);
  for (let index = 0; index < count; index += 1) await link(source, path.join(folder, photoName(index, format)));
  return folder;
}

// Starts an application whose page counts the thumbnail calls as they start
// and end. `page(script, args)` runs a script in the page.
export async function startCounting() {
  const app = await startApp();
  try {
    await waitForMainPage(app);
    // A sweep of the old list could take minutes.
    await app.session.setScriptTimeout(600_000);
    const tools = imagePageTools(() => app);
    const page = (script, args = []) => tools.page(script, args, 600_000);
    await page(`window.__asked = 0; window.__answered = 0; window.__lastCall = performance.now();
      const send = window.fetch.bind(window);
      window.fetch = async (url, init) => {
        const thumbnail = String(url) === 'ipc://localhost/get_image_thumbnail';
        if (thumbnail) { window.__asked += 1; window.__lastCall = performance.now(); }
        try { return await send(url, init); }
        finally { if (thumbnail) { window.__answered += 1; window.__lastCall = performance.now(); } }
      };
      return true;`);
    return { app, tools, page };
  } catch (error) {
    await app.stop();
    throw error;
  }
}

// Waits until every thumbnail call has ended and none has started for
// QUIET_MS.
export const quiet = (page) => waitFor("the page's thumbnail calls to end", () => page(
  "return window.__asked === window.__answered && performance.now() - window.__lastCall > args[0];", [QUIET_MS]),
600_000, 200);

// Waits until the photo named `file` is the open one and its picture is
// drawn.
export const photoShown = (page, file) => waitFor(`${file} shown`, () => page(
  `const image = document.querySelector('#image-view');
   return document.querySelector('#filename').textContent === args[0] && image.complete && image.naturalWidth > 0;`,
  [file]), 60_000, 10);

// Goes Back (the image closed, its list emptied) and waits until the page
// asks for nothing more.
export async function goBack(page) {
  await page("document.querySelector('#media-back').click(); return true;");
  await waitFor("the image closed", () => page(
    "return document.querySelectorAll('#image-playlist-list .image-playlist-item').length === 0 && !document.body.classList.contains('is-image-only');"),
  60_000);
  await quiet(page);
}

export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const TICKS_PER_SECOND = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));
// A process's processor time in ms: user and system time, the 14th and 15th
// fields of its stat.
export function processorMs(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return ((Number(fields[11]) + Number(fields[12])) * 1000) / TICKS_PER_SECOND;
}
