// AI upscaling in the real application: the resize dialog's AI method
// upscales the open image and opens the result; a video upscale reports its
// progress and its completion only to the window that started it; while
// the dialog or its completion notice is open the player's keys rest. The
// engine is the fake upscaler, fetched on first use as a zip archive from a
// local server; ffmpeg is real. The machine's GPU is reported present.
import assert from "node:assert/strict";
import { existsSync, readdirSync } from "node:fs";
import { chmod, copyFile, mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { execFileSync } from "node:child_process";
import { appBinary, I18N_MODULE, startApp } from "./lib/harness.mjs";
import { imagePageTools } from "./lib/image-tools-page.mjs";
import { layoutProblems } from "./lib/layout.mjs";
import { ffmpeg } from "./lib/fixtures.mjs";
import { waitFor } from "./lib/processes.mjs";

const MODEL_FILES = [
  "realesr-animevideov3-x2.param", "realesr-animevideov3-x2.bin",
  "realesr-animevideov3-x3.param", "realesr-animevideov3-x3.bin",
  "realesr-animevideov3-x4.param", "realesr-animevideov3-x4.bin",
  "realesrgan-x4plus.param", "realesrgan-x4plus.bin",
];

let folder;
let app;
let engineHost;
let engineRequests = 0;
let modeFile;
let waitingMark;
let mainHandle;
const { page, command, openImage, openVideo, press, statusText, fileChooser, fileChooserInFolder, answerDialog, saveAs, waitForFile, probe,
  pictureSize } = imagePageTools(() => app);

// The engine's release archive: one top-level folder with the program (the
// fake upscaler behind a wrapper that reads its mode from a file the test
// writes) and its models. In the mode "wait" the wrapper marks that it runs,
// then waits until the test writes another mode.
async function makeEngineArchive() {
  const fake = path.join(path.dirname(path.dirname(appBinary())), "tests", "fakes", "fake_upscaler");
  assert.ok(existsSync(fake), `the fake upscaler is built at ${fake}`);
  const stage = path.join(folder, "engine-stage");
  const top = path.join(stage, "realesrgan-ncnn-vulkan-ubuntu");
  await mkdir(path.join(top, "models"), { recursive: true });
  modeFile = path.join(folder, "engine-mode");
  await writeFile(modeFile, "ok");
  waitingMark = path.join(folder, "engine-waiting");
  const program = path.join(top, "realesrgan-ncnn-vulkan");
  await writeFile(program, `#!/bin/sh
if [ "$(cat '${modeFile}')" = wait ]; then
  : > '${waitingMark}'
  while [ "$(cat '${modeFile}')" = wait ]; do sleep 0.05; done
fi
FAKE_UPSCALER_MODE=$(cat '${modeFile}') exec '${fake}' "$@"
`);
  await chmod(program, 0o755);
  for (const name of MODEL_FILES) await writeFile(path.join(top, "models", name), "model");
  const archive = path.join(folder, "engine.zip");
  execFileSync("zip", ["-qr", archive, "realesrgan-ncnn-vulkan-ubuntu"], { cwd: stage });
  return archive;
}

async function startEngineHost(archive) {
  const bytes = await readFile(archive);
  const server = createServer((request, response) => {
    engineRequests += 1;
    response.writeHead(200, { "Content-Type": "application/zip", "Content-Length": bytes.length });
    response.end(bytes);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return server;
}

before(async () => {
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-upscale-"));
  ffmpeg("-f", "lavfi", "-i", "color=c=blue:s=90x60", "-vf", "drawbox=x=0:y=0:w=30:h=60:color=red:t=fill",
    "-frames:v", "1", path.join(folder, "photo.png"));
  ffmpeg("-f", "lavfi", "-i", "color=c=green:s=50x40", "-frames:v", "1", path.join(folder, "other.png"));
  // Two seconds of 160 × 120 at 10 frames per second with a tone.
  ffmpeg("-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
    "-t", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path.join(folder, "clip.mp4"));
  engineHost = await startEngineHost(await makeEngineArchive());
  app = await startApp({
    env: {
      ARDEVO_GPU_PROBE: "present",
      ARDEVO_UPSCALER_URL: `http://127.0.0.1:${engineHost.address().port}/realesrgan-ncnn-vulkan-ubuntu.zip`,
    },
  });
  [mainHandle] = await app.session.windowHandles();
});

after(async () => {
  await app?.stop();
  engineHost?.close();
  if (folder) await rm(folder, { recursive: true, force: true });
});

const runtimeFolder = () => path.join(app.profile.env.XDG_DATA_HOME, "com.tovaro.velparo.free", "realesrgan");
const shown = (selector) => page("return !document.querySelector(args[0]).hidden;", [selector]);
const textOf = (selector) => page("return document.querySelector(args[0]).textContent;", [selector]);
const click = (selector) => page("document.querySelector(args[0]).click(); return true;", [selector]);
const resizeControls = () =>
  page(`const save = document.querySelector('#image-resize-save');
        const inputs = [...document.querySelectorAll('#image-resize-overlay input')];
        return { save: save.textContent, saveDisabled: save.disabled, inputs: inputs.every((i) => i.disabled) ? "disabled" : inputs.some((i) => i.disabled) ? "mixed" : "enabled",
                 bar: !document.querySelector('#image-resize-progress-track').hidden };`);

test("the resize dialog's AI method upscales the open image and opens the result", async () => {
  await openImage(path.join(folder, "photo.png"));
  await press("#image-resize-button");
  await waitFor("the resize panel", () => shown("#image-resize-overlay"));
  await click("input[name=image-resize-method][value=ai]");
  // x4plus is checked at start: its one scale, 4, and its choices hidden.
  await waitFor("the AI result size", async () => (await textOf("#image-resize-result")) === "Result: 360 × 240px");
  assert.equal(await shown("#image-resize-ai-scale-fieldset"), false);
  assert.equal(await shown("#image-resize-status"), false);
  assert.equal(await page("return document.querySelector('#image-resize-save').disabled;"), false);
  await click("input[name=image-resize-ai-model][value=animevideov3]");
  assert.equal(await shown("#image-resize-ai-scale-fieldset"), true);
  assert.equal(await textOf("#image-resize-result"), "Result: 360 × 240px");
  await click("input[name=image-resize-ai-scale][value='2']");
  assert.equal(await textOf("#image-resize-result"), "Result: 180 × 120px");
  await app.screenshot("upscale-resize-ai-dark-en");

  // A run cancelled while the engine works leaves the dialog open with the
  // job's error, ready for the next run.
  await writeFile(modeFile, "hang");
  await press("#image-resize-save");
  await saveAs(path.join(folder, "first.png"));
  await waitFor("the engine's progress", async () => (await textOf("#image-resize-status")) === "Upscaling with AI…", 30_000);
  assert.deepEqual(await resizeControls(), { save: "Saving…", saveDisabled: true, inputs: "disabled", bar: true });
  await app.screenshot("upscale-resize-ai-running-dark-en");
  await page("document.querySelector('#image-resize-overlay').click(); return true;");
  assert.equal(await shown("#image-resize-overlay"), true, "a click beside the panel does not close it during a run");
  await click("#image-resize-cancel");
  await waitFor("the cancelled run's end", async () => (await textOf("#image-resize-status")) === "Canceled", 30_000);
  assert.deepEqual(await resizeControls(), { save: "Resize and save", saveDisabled: false, inputs: "enabled", bar: false });
  assert.equal(existsSync(path.join(folder, "first.png")), false);

  await writeFile(modeFile, "ok");
  await press("#image-resize-save");
  const first = await fileChooserInFolder("the save dialog in its folder");
  assert.equal(first.fileChooser.name, "photo_ai_x2.png");
  assert.equal(first.fileChooser.folder, folder);
  // A name typed without an extension is offered again with ".png".
  await answerDialog(true, path.join(folder, "big"));
  await waitFor("the completed name", async () => {
    const dialogs = await command("e2e_open_dialogs");
    return dialogs.fileChooser?.name === "big.png";
  });
  await answerDialog(true, path.join(folder, "big.png"));
  const out = path.join(folder, "big.png");
  await waitForFile(out);
  await waitFor("the result opened", async () => (await textOf("#filename")) === "big.png", 30_000);
  assert.deepEqual(pictureSize(out), [180, 120]);
  assert.equal(await shown("#image-resize-overlay"), false);
  assert.equal(engineRequests, 1);
  assert.deepEqual(readdirSync(runtimeFolder()).filter((name) => name.includes("job-")), []);
});

test("the AI result opens when its job ends, though another image was opened while it ran", async () => {
  await openImage(path.join(folder, "photo.png"));
  await press("#image-resize-button");
  await waitFor("the resize panel", () => shown("#image-resize-overlay"));
  await click("input[name=image-resize-method][value=ai]");
  await click("input[name=image-resize-ai-model][value=x4plus]");
  await waitFor("the AI result size", async () => (await textOf("#image-resize-result")) === "Result: 360 × 240px");
  await rm(waitingMark, { force: true });
  await writeFile(modeFile, "wait");
  await press("#image-resize-save");
  const out = path.join(folder, "waited.png");
  await saveAs(out);
  await waitFor("the engine waiting", () => existsSync(waitingMark), 30_000);

  await openImage(path.join(folder, "other.png"));
  assert.equal(await shown("#image-resize-overlay"), false, "the resize dialog stayed open over another image");
  await writeFile(modeFile, "ok");
  await waitForFile(out);
  await waitFor("the result opened", async () => (await textOf("#filename")) === "waited.png", 30_000);
  assert.deepEqual(pictureSize(out), [360, 240]);
});

// The label of every window the driver sees, by handle; the driver is back
// on the main window afterwards.
async function otherWindow() {
  for (const handle of await app.session.windowHandles()) {
    if (handle === mainHandle) continue;
    await app.session.switchToWindow(handle);
    const label = await app.evaluate("return window.__ardevoShell?.windowLabel ?? null;");
    await app.session.switchToWindow(mainHandle);
    if (label.value?.startsWith("player-")) return handle;
  }
  return null;
}

async function inWindow(handle, work) {
  await app.session.switchToWindow(handle);
  try {
    return await work();
  } finally {
    await app.session.switchToWindow(mainHandle);
  }
}

async function openUpscaleDialog() {
  await waitFor("the upscale button", () => page("return !document.querySelector('#upscale-button').disabled;"), 30_000);
  await press("#upscale-button");
  await waitFor("the upscale dialog", () => shown("#upscale-overlay"));
}

const dialogState = () =>
  page(`return { status: document.querySelector('#upscale-status').textContent,
                 bar: document.querySelector('#upscale-progress-fill').style.width,
                 open: !document.querySelector('#upscale-overlay').hidden,
                 done: !document.querySelector('#upscale-done-overlay').hidden };`);

test("a video upscale shows its progress and completion only in the window that started it", async () => {
  const clip = path.join(folder, "clip.mp4");
  assert.deepEqual(await command("open_in_new_window", { path: clip }), null);
  let second = null;
  await waitFor("the second player window", async () => (second = await otherWindow()) !== null);
  await inWindow(second, async () => {
    await waitFor("the clip in the second window", async () => (await textOf("#filename")) === "clip.mp4", 30_000);
    await openUpscaleDialog();
  });
  const idle = await inWindow(second, dialogState);
  assert.deepEqual(idle, { status: "Choose a model and scale, then start", bar: "0%", open: true, done: false });

  await openVideo(clip);
  await openUpscaleDialog();
  await click("input[name=upscale-scale][value='3']");

  // A run that the user cancels while the engine works leaves the dialog open
  // with the job's error in the bar.
  await writeFile(modeFile, "hang");
  await press("#upscale-start");
  let chooser = await fileChooser();
  assert.equal(chooser.fileChooser.name, "clip_upscale_x3.mp4");
  assert.deepEqual(chooser.fileChooser.filters, ["Video"]);
  await answerDialog(true, path.join(folder, "clip big.mp4"));
  await waitFor("the engine's progress", async () => (await textOf("#upscale-status")).startsWith("Upscaling"), 30_000);
  assert.equal(await page("return document.querySelector('#upscale-start').disabled;"), true);
  await app.screenshot("upscale-video-running-dark-en");
  assert.deepEqual(await inWindow(second, dialogState), idle);
  await click("#upscale-cancel");
  await waitFor("the cancelled job's end", async () => (await textOf("#upscale-status")) === "Canceled", 30_000);
  assert.deepEqual(await dialogState(), { status: "Canceled", bar: "0%", open: true, done: false });
  assert.equal(await page("return document.querySelector('#upscale-start').disabled;"), false);
  assert.equal(await statusText(), "Canceled");

  // The keys of every progress event, in the order the page receives them.
  await page(
    `const core = await import(args[0]);
     window.__upscaleKeys = [];
     window.__stopUpscaleKeys = await core.listen("upscale-progress", (m) => window.__upscaleKeys.push(Object.keys(m.payload).join(",")));
     return true;`,
    [I18N_MODULE],
  );
  await writeFile(modeFile, "ok");
  await press("#upscale-start");
  chooser = await fileChooser();
  const out = path.join(folder, "clip big.mp4");
  await answerDialog(true, out);
  await waitFor("the completion dialog", () => shown("#upscale-done-overlay"), 60_000);
  assert.equal(await shown("#upscale-overlay"), false);
  assert.deepEqual(await page("window.__stopUpscaleKeys(); return [...new Set(window.__upscaleKeys)];"),
    ["phase,message,percent,done,error,webview"]);
  assert.match(await textOf("#upscale-done-duration"), /^Time taken: \d+s$/);
  assert.match(await textOf("#upscale-done-finished-at"), /^Finished at: \d{4}\/\d\d\/\d\d \d\d:\d\d:\d\d$/);
  // The completion dialog holds the two lines and its close button only.
  assert.deepEqual(await page(`return [...document.querySelectorAll('#upscale-done-overlay p, #upscale-done-overlay button')]
    .map((element) => element.id);`), ["upscale-done-duration", "upscale-done-finished-at", "upscale-done-close"]);
  await app.screenshot("upscale-video-done-dark-en");
  assert.deepEqual(await layoutProblems(app, ["#upscale-done-overlay .upscale-dialog", "#upscale-done-close"]), []);
  assert.deepEqual(await inWindow(second, dialogState), idle);

  const streams = probe(out, "stream=codec_type,width,height").streams;
  assert.deepEqual(streams.map((s) => s.codec_type).sort(), ["audio", "video"]);
  const video = streams.find((s) => s.codec_type === "video");
  assert.deepEqual([video.width, video.height], [480, 360]);
  assert.equal(engineRequests, 1);

  await click("#upscale-done-close");
  assert.equal(await shown("#upscale-done-overlay"), false);
  assert.equal(await textOf("#upscale-done-duration"), "");
  assert.equal(await textOf("#upscale-done-finished-at"), "");
});

// The page's own texts in Japanese, and both looks. The job's messages come
// from the back end in the system's language.
test("the dialogs in Japanese and English, dark and light", async () => {
  const clip = path.join(folder, "clip.mp4");
  for (const [language, theme] of [["ja", "light"], ["ja", "dark"], ["en", "light"]]) {
    await page(
      `localStorage.setItem('videoplayer.uiLanguage.v1', args[0]);
       localStorage.setItem('videoplayer.appearance.v2', JSON.stringify({ theme: args[1], glass: false }));
       setTimeout(() => location.reload(), 0);
       return true;`,
      [language, theme],
    );
    await waitFor("the reloaded page", async () => {
      const state = await app.evaluate("return [document.readyState, document.documentElement.dataset.theme, typeof window.__appEvent];");
      return state.value?.[0] === "complete" && state.value[1] === theme && state.value[2] === "function";
    });
    const name = `${language}-${theme}`;

    await openImage(path.join(folder, "photo.png"));
    await press("#image-resize-button");
    await waitFor("the resize panel", () => shown("#image-resize-overlay"));
    await click("input[name=image-resize-method][value=ai]");
    const result = language === "ja" ? "結果: 360 × 240px" : "Result: 360 × 240px";
    await waitFor("the AI result size", async () => (await textOf("#image-resize-result")) === result);
    await app.screenshot(`upscale-resize-ai-${name}`);
    await click("#image-resize-cancel");

    await openVideo(clip);
    await openUpscaleDialog();
    assert.equal(await textOf("#upscale-status"), language === "ja" ? "モデルと倍率を選んで開始してください" : "Choose a model and scale, then start");
    await app.screenshot(`upscale-video-${name}`);
    await press("#upscale-start");
    const chooser = await fileChooser();
    assert.equal(chooser.fileChooser.title, language === "ja" ? "高画質化した動画を保存" : "Save upscaled video");
    await answerDialog(true, path.join(folder, `clip-${name}.mp4`));
    await waitFor("the completion dialog", () => shown("#upscale-done-overlay"), 60_000);
    const duration = language === "ja" ? /^所要時間: \d+秒$/ : /^Time taken: \d+s$/;
    assert.match(await textOf("#upscale-done-duration"), duration);
    await app.screenshot(`upscale-video-done-${name}`);
    await click("#upscale-done-close");
  }
});

test("the upscale dialog and its completion notice hold the player's keys", async () => {
  const clip = path.join(folder, "clip.mp4");
  const key = (value) =>
    app.session.request("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value }, { type: "keyUp", value }] }] });
  const muted = () => page("return document.querySelector('#video').muted;");
  await openVideo(clip);
  await openUpscaleDialog();
  await page("document.activeElement?.blur(); return true;");
  await key("m");
  await key("\uE00C"); // Escape
  await waitFor("the dialog closed", async () => !(await shown("#upscale-overlay")));
  assert.equal(await muted(), false, "M under the upscale dialog");

  await openUpscaleDialog();
  await writeFile(modeFile, "ok");
  await press("#upscale-start");
  await fileChooser();
  await answerDialog(true, path.join(folder, "clip keys.mp4"));
  await waitFor("the completion dialog", () => shown("#upscale-done-overlay"), 60_000);
  await page("document.activeElement?.blur(); return true;");
  await key("m");
  await key("\uE00C");
  await waitFor("the notice closed", async () => !(await shown("#upscale-done-overlay")));
  assert.equal(await muted(), false, "M under the completion notice");
  await key("m");
  assert.equal(await muted(), true, "M reaches the player once the notice is gone");
  await key("m");
});
