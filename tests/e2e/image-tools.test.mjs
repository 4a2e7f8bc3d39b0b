// The image tools in the real application: crop, rotate (PNG under any name
// but JPEG's), transparent PNG and conversion of a picture on disk, trim by keyframes and a screenshot of a
// video, and image search against a local upload host. Save dialogs are the
// real GTK dialogs, answered by the e2e build's dialog stand-in; the search
// address reaches a recording "browser" that the test's XDG profile makes
// the default handler of web addresses.
import assert from "node:assert/strict";
import { existsSync, readFileSync, statSync } from "node:fs";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { startApp } from "./lib/harness.mjs";
import { imagePageTools } from "./lib/image-tools-page.mjs";
import { ffmpeg } from "./lib/fixtures.mjs";
import { waitFor } from "./lib/processes.mjs";
import { installRecordingBrowser } from "./lib/system-browser.mjs";

const UPLOADED_ADDRESS = "https://litter.example/files/a b.png";

let folder;
let app;
let uploadHost;
const uploads = [];
let openedLog;

async function startUploadHost() {
  const server = createServer((request, response) => {
    const chunks = [];
    request.on("data", (chunk) => chunks.push(chunk));
    request.on("end", () => {
      uploads.push({ url: request.url, type: request.headers["content-type"], body: Buffer.concat(chunks) });
      response.writeHead(200, { "Content-Type": "text/plain" });
      response.end(`  ${UPLOADED_ADDRESS}\n`);
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return server;
}

before(async () => {
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-image-tools-"));
  // A 400 × 300 picture: the left 50 columns red, the rest blue with a green
  // square at the lower right.
  ffmpeg("-f", "lavfi", "-i", "color=c=blue:s=400x300", "-vf",
    "drawbox=x=0:y=0:w=50:h=300:color=red:t=fill,drawbox=x=300:y=200:w=100:h=100:color=lime:t=fill",
    "-frames:v", "1", path.join(folder, "photo.png"));
  // 29.97 frames per second with a keyframe every 60 frames: keyframes at
  // 0, 2.002, 4.004, ... which are not whole tenths.
  ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x240:rate=30000/1001", "-t", "10", "-c:v", "libx264",
    "-g", "60", "-keyint_min", "60", "-sc_threshold", "0", "-pix_fmt", "yuv420p", path.join(folder, "keys.mp4"));
  // Red for two seconds, then blue: a screenshot tells the frame by colour.
  ffmpeg("-f", "lavfi", "-i", "color=c=red:s=320x240:r=25:d=2", "-f", "lavfi", "-i", "color=c=blue:s=320x240:r=25:d=4",
    "-filter_complex", "[0][1]concat=n=2:v=1", "-c:v", "libx264", "-pix_fmt", "yuv420p", path.join(folder, "colours.mp4"));
  uploadHost = await startUploadHost();
  process.env.ARDEVO_LITTERBOX_URL = `http://127.0.0.1:${uploadHost.address().port}/resources/internals/api.php`;
  app = await startApp({ env: { ARDEVO_GPU_PROBE: "absent" } });
  openedLog = await installRecordingBrowser(folder, app.profile.env);
});

after(async () => {
  await app?.stop();
  uploadHost?.close();
  if (folder) await rm(folder, { recursive: true, force: true });
});

const { page, openImage, openVideo, press, statusText, waitForDialog, fileChooser, fileChooserInFolder, answerDialog, saveAs, waitForFile, probe, pictureSize, pixelAt, near } = imagePageTools(() => app);

test("crop at 1:1 writes the centred square at full resolution, and saving over a file asks first", async () => {
  await openImage(path.join(folder, "photo.png"));
  await press("#image-crop-button");
  await waitFor("the crop overlay", () => page("return !document.querySelector('#image-crop-overlay').hidden;"));
  await page("document.querySelector('[data-ratio=\"1:1\"]').click(); return true;");
  assert.equal(
    await page("return document.querySelector('#image-crop-size').textContent;"),
    "300px wide × 300px high (original 400 × 300px)",
  );
  await app.screenshot("crop-dark-en");

  const out = path.join(folder, "square.png");
  await writeFile(out, "an older file");
  const before = statSync(out).mtimeMs;
  await press("#image-crop-save");
  const dialog = (await fileChooserInFolder("the save dialog in its folder")).fileChooser;
  await answerDialog(true, out);
  assert.equal(dialog.title, "Save cropped image");
  assert.equal(dialog.name, "photo_crop_300x300.png");
  assert.equal(dialog.folder, folder);
  assert.deepEqual(dialog.filters, ["PNG", "JPEG"]);
  // The file exists: GTK asks before replacing it, and nothing is written meanwhile.
  const asked = await waitForDialog("the overwrite question", (d) => d.message !== null);
  assert.match(asked.message.text, /square\.png/);
  assert.equal(readFileSync(out, "utf8"), "an older file");
  await answerDialog(true);

  await waitForFile(out, before);
  assert.deepEqual(pictureSize(out), [300, 300]);
  // The square starts at column 50 of the source: blue, not the red stripe.
  assert.ok(near(pixelAt(out, 0, 0), [0, 0, 255, 255]), `${pixelAt(out, 0, 0)}`);
  assert.ok(near(pixelAt(out, 299, 299), [0, 255, 0, 255]));
  // The saved picture opens in the stage.
  await waitFor("the cropped picture shown", () => page("return document.querySelector('#filename').textContent === 'square.png';"));
  await page("document.querySelector('[data-ratio=\"free\"]').click(); return true;");
});

test("rotate by 90 degrees swaps the sides", async () => {
  await openImage(path.join(folder, "photo.png"));
  await press("#image-rotate-button");
  await waitFor("the rotate overlay", () => page("return !document.querySelector('#image-rotate-overlay').hidden;"));
  await page("document.querySelector('#image-rotate-right').click(); return true;");
  assert.equal(await page("return document.querySelector('#image-rotate-degrees').value;"), "90");
  await app.screenshot("rotate-dark-en");
  const out = path.join(folder, "turned.png");
  await press("#image-rotate-save");
  const dialog = await saveAs(out);
  assert.equal(dialog.name, "photo_rot90.png");
  await waitForFile(out);
  assert.deepEqual(pictureSize(out), [300, 400]);
  // Turned clockwise: the red stripe is now at the top.
  assert.ok(near(pixelAt(out, 150, 10), [255, 0, 0, 255]));
});

test("a result saved under any name but jpg or jpeg is written as PNG", async () => {
  const PNG_SIGNATURE = "89504e470d0a1a0a";
  for (const name of ["turned.webp", "turned.avif", "turned.gif"]) {
    await openImage(path.join(folder, "photo.png"));
    await press("#image-rotate-button");
    await waitFor("the rotate overlay", () => page("return !document.querySelector('#image-rotate-overlay').hidden;"));
    await page("document.querySelector('#image-rotate-right').click(); return true;");
    const out = path.join(folder, name);
    await press("#image-rotate-save");
    await saveAs(out);
    await waitForFile(out);
    assert.equal(readFileSync(out).subarray(0, 8).toString("hex"), PNG_SIGNATURE, name);
    assert.deepEqual(pictureSize(out), [300, 400], name);
  }
});

test("transparent PNG clears the picked colour; a typed name without .png is asked again", async () => {
  await openImage(path.join(folder, "photo.png"));
  await press("#image-transparent-button");
  await waitFor("the transparent overlay", () => page("return !document.querySelector('#image-transparent-overlay').hidden;"));
  // A click on the red stripe, through real pointer input.
  const point = await page(
    `const r = document.querySelector('#image-transparent-canvas').getBoundingClientRect();
     return { x: Math.round(r.left + r.width * 0.05), y: Math.round(r.top + r.height / 2) };`,
  );
  await app.session.request("POST", "/actions", {
    actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
      { type: "pointerMove", origin: "viewport", x: point.x, y: point.y },
      { type: "pointerDown", button: 0 },
      { type: "pointerUp", button: 0 },
    ] }],
  });
  await waitFor("undo enabled", () => page("return !document.querySelector('#image-transparent-undo').disabled;"));
  await app.screenshot("transparent-dark-en");

  const wanted = path.join(folder, "cutout.png");
  await writeFile(wanted, "an older file");
  const before = statSync(wanted).mtimeMs;
  await press("#image-transparent-save");
  const first = await saveAs(path.join(folder, "cutout"));
  assert.equal(first.name, "photo_transparent.png");
  // The completed name is offered again, and GTK asks about the existing file.
  const again = await fileChooserInFolder("the completed name", (d) => d.fileChooser.name === "cutout.png");
  assert.equal(again.fileChooser.folder, folder);
  assert.equal(readFileSync(wanted, "utf8"), "an older file");
  assert.equal(existsSync(path.join(folder, "cutout")), false);
  await answerDialog(true, wanted);
  await waitForDialog("the overwrite question", (d) => d.message !== null);
  await answerDialog(true);
  await waitForFile(wanted, before);
  assert.deepEqual(pixelAt(wanted, 10, 10)[3], 0);
  assert.ok(near(pixelAt(wanted, 200, 10), [0, 0, 255, 255]));
});

test("conversion of a file on disk writes WebP and JPEG bytes", async () => {
  for (const [format, name, magic] of [
    ["webp", "converted.webp", (bytes) => bytes.subarray(0, 4).toString() === "RIFF" && bytes.subarray(8, 12).toString() === "WEBP"],
    ["jpeg", "converted.jpg", (bytes) => bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff],
  ]) {
    await openImage(path.join(folder, "photo.png"));
    await press("#image-convert-button");
    await waitFor("the convert panel", () => page("return !document.querySelector('#image-convert-overlay').hidden;"));
    assert.equal(await page("return document.querySelector('#image-convert-png').hidden;"), true);
    // The panel's texts are in the page language.
    assert.equal(await page("return document.querySelector('#image-convert-overlay .image-tool-hint').textContent;"),
      "Convert JPEG / PNG / WebP / AVIF to another format and save. PNG is lossless.");
    if (format === "webp") await app.screenshot("convert-dark-en");
    await press(`#image-convert-${format}`);
    const out = path.join(folder, name);
    await saveAs(out);
    await waitForFile(out);
    assert.ok(magic(readFileSync(out)), `${name} starts with its format's bytes`);
    await waitFor(`${name} shown`, () => page("return document.querySelector('#filename').textContent === args[0];", [name]));
  }
});

test("resize shows the result size and writes it", async () => {
  await openImage(path.join(folder, "photo.png"));
  await press("#image-resize-button");
  await waitFor("the resize panel", () => page("return !document.querySelector('#image-resize-overlay').hidden;"));
  await page("const f = document.querySelector('#image-resize-px'); f.value = '200'; f.dispatchEvent(new Event('input')); return true;");
  assert.equal(await page("return document.querySelector('#image-resize-result').textContent;"), "Result: 200 × 150px");
  await app.screenshot("resize-dark-en");
  // Without a GPU the AI method shows why it can't run and offers no result.
  await page("document.querySelector('input[name=image-resize-method][value=ai]').click(); return true;");
  await waitFor("the AI check's answer", async () => (await page("return document.querySelector('#image-resize-status').textContent;")) !== "");
  assert.equal(await page("return document.querySelector('#image-resize-status').textContent;"), "This feature isn't available because no GPU was found");
  assert.equal(await page("return document.querySelector('#image-resize-result').textContent;"), "Result: —");
  assert.equal(await page("return document.querySelector('#image-resize-save').disabled;"), true);
  await page("document.querySelector('input[name=image-resize-method][value=normal]').click(); return true;");
  assert.equal(await page("return document.querySelector('#image-resize-result').textContent;"), "Result: 200 × 150px");
  const out = path.join(folder, "small.png");
  await press("#image-resize-save");
  assert.equal((await saveAs(out)).name, "photo_200x150.png");
  await waitForFile(out);
  assert.deepEqual(pictureSize(out), [200, 150]);
});

test("trim sends the exact keyframe times, so the cut spans the snapped range", async () => {
  const source = path.join(folder, "keys.mp4");
  await openVideo(source);
  await page("const v = document.querySelector('#video'); await new Promise((r) => { v.addEventListener('seeked', r, { once: true }); v.currentTime = 3.1; }); return true;");
  await page("document.activeElement?.blur(); return true;");
  await app.session.request("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: "t" }, { type: "keyUp", value: "t" }] }] });
  await waitFor("the trim start", () => page("return document.querySelectorAll('.trim-pin').length === 1;"), 30_000);
  assert.equal(await statusText(), "Trim start (keyframe): 0:02. Press again at the end point");
  await app.screenshot("trim-start-dark-en");
  await page("const v = document.querySelector('#video'); await new Promise((r) => { v.addEventListener('seeked', r, { once: true }); v.currentTime = 5.2; }); return true;");
  await press("#trim-button");
  const out = path.join(folder, "cut.mp4");
  const dialog = await saveAs(out);
  assert.equal(dialog.title, "Save trimmed video");
  assert.equal(dialog.name, "keys_trim.mp4");
  assert.deepEqual(dialog.filters, ["Video"]);
  await waitFor("the trim export", async () => (await statusText()) === "Saved: cut.mp4", 30_000);
  // 2.002 to 6.006 s; a cut from the rounded 2.0 would start at the keyframe
  // before it and run about two seconds longer. Stream copy adds a frame or two.
  const duration = Number(probe(out, "stream=duration").streams[0].duration);
  assert.ok(Math.abs(duration - 4.004) < 0.1, `duration ${duration}`);
  assert.equal(await page("return document.querySelectorAll('.trim-pin').length;"), 0);
});

test("a screenshot of the paused video saves the frame shown", async () => {
  await openVideo(path.join(folder, "colours.mp4"));
  await page("const v = document.querySelector('#video'); await new Promise((r) => { v.addEventListener('seeked', r, { once: true }); v.currentTime = 3; }); return true;");
  await press("#screenshot-button");
  const out = path.join(folder, "shot.png");
  const dialog = await saveAs(out);
  assert.equal(dialog.title, "Save screenshot");
  assert.equal(dialog.name, "colours_0-03.png");
  await waitForFile(out);
  assert.deepEqual(pictureSize(out), [320, 240]);
  assert.ok(near(pixelAt(out, 160, 120), [0, 0, 255, 255], 24), `${pixelAt(out, 160, 120)}`);
});

test("image search uploads the selected area and opens the search address", async () => {
  await openVideo(path.join(folder, "colours.mp4"));
  await press("#image-search-button");
  await waitFor("the search overlay", () => page("return !document.querySelector('#image-search-overlay').hidden;"));
  const box = await page("const r = document.querySelector('#image-search-canvas').getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height };");
  const at = (fx, fy) => ({ x: Math.round(box.x + box.w * fx), y: Math.round(box.y + box.h * fy) });
  const [from, to] = [at(0.25, 0.25), at(0.75, 0.75)];
  await app.session.request("POST", "/actions", {
    actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
      { type: "pointerMove", origin: "viewport", x: from.x, y: from.y },
      { type: "pointerDown", button: 0 },
      { type: "pointerMove", origin: "viewport", duration: 50, x: to.x, y: to.y },
      { type: "pointerUp", button: 0 },
    ] }],
  });
  await waitFor("the submit button", () => page("return !document.querySelector('#image-search-submit').disabled;"));
  await app.screenshot("image-search-dark-en");
  await press("#image-search-submit");
  await waitFor("the browser opened", () => existsSync(openedLog), 30_000);
  assert.equal(readFileSync(openedLog, "utf8").trim(), `https://lens.google.com/uploadbyurl?url=${encodeURIComponent(UPLOADED_ADDRESS)}`);
  assert.equal(uploads.length, 1);
  assert.equal(uploads[0].url, "/resources/internals/api.php");
  const body = uploads[0].body;
  assert.match(body.toString("latin1"), /filename="search_\d+\.png"/);
  assert.ok(body.includes(Buffer.from([0x89, 0x50, 0x4e, 0x47])), "the upload carries PNG bytes");
  await waitFor("the overlay closed", () => page("return document.querySelector('#image-search-overlay').hidden;"));
});

