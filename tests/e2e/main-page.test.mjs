// The main page in the real application: the page language, opening a video
// from the command line (it plays, its time advances, a seek lands), audio
// and image files in their stages (the image strip with the files' own
// pictures), a file dropped on the window, a video
// without a picture handed off to a playable copy (which resumes where the
// file was left), the sample offer with its transcript, and the dark and light looks.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { I18N_MODULE, appBinary, startApp } from "./lib/harness.mjs";
import { ffmpeg } from "./lib/fixtures.mjs";
import { waitFor } from "./lib/processes.mjs";

let folder;
let clip;
let song;
let picture;
let archive;
let voice;
let longVoice;
let broken;
let app;

before(async () => {
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-page-"));
  clip = path.join(folder, "talk clip.mp4");
  song = path.join(folder, "tone.mp3");
  picture = path.join(folder, "picture.png");
  archive = path.join(folder, "bundle.zip");
  ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x180:rate=25", "-f", "lavfi", "-i",
    "sine=frequency=440", "-t", "12", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
    "-shortest", clip);
  ffmpeg("-f", "lavfi", "-i", "sine=frequency=330", "-t", "4", "-c:a", "libmp3lame", song);
  ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x240", "-frames:v", "1", picture);
  await writeFile(archive, "PK");
  // A video file without a picture: the web view reports width 0.
  voice = path.join(folder, "voice only.mp4");
  ffmpeg("-f", "lavfi", "-i", "sine=frequency=500", "-t", "6", "-c:a", "aac", voice);
  longVoice = path.join(folder, "voice lesson.mp4");
  ffmpeg("-f", "lavfi", "-i", "sine=frequency=400", "-t", "20", "-c:a", "aac", longVoice);
  broken = path.join(folder, "broken.mkv");
  await writeFile(broken, Buffer.alloc(60_000, 3));
  app = await startApp({ args: [clip] });
});

after(async () => {
  await app?.stop();
  if (folder) await rm(folder, { recursive: true, force: true });
});

async function page(script, args = []) {
  const answer = await app.evaluate(script, args);
  if ("error" in answer) throw new Error(answer.error);
  return answer.value;
}

// Reloads the page and waits until its start-up has run again.
async function reloadPage() {
  await page("window.__beforeReload = true; setTimeout(() => location.reload(), 0); return true;");
  await waitFor("the reloaded page", async () => {
    try {
      const state = await app.evaluate(
        "return !window.__beforeReload && document.readyState === 'complete' && document.documentElement.lang !== '';",
      );
      return state.value === true;
    } catch {
      return false;
    }
  });
}

// Sends an event to this page as the back end would.
function sendEvent(event, payload) {
  return page(
    `const [module, event, payload] = args;
     const core = await import(module);
     await core.emitTo(window.__ardevoShell.webviewLabel, event, payload);
     return true;`,
    [I18N_MODULE, event, payload],
  );
}

const videoState = () =>
  page(`const v = document.querySelector('#video');
        return { time: v.currentTime, ready: v.readyState, paused: v.paused, error: v.error?.code ?? null,
                 width: v.videoWidth, src: v.getAttribute('src') ?? '' };`);

test("a video passed on the command line opens, plays and seeks", async () => {
  await waitFor("the clip's name", async () => (await page("return document.querySelector('#filename').textContent;")) === "talk clip.mp4");
  await waitFor("playback", async () => (await videoState()).time > 0.5, 20_000);
  const state = await videoState();
  assert.equal(state.error, null);
  assert.equal(state.width, 320);
  assert.ok(state.src.startsWith("http://127.0.0.1:"), state.src);
  assert.equal(await page("return document.body.classList.contains('has-media') && document.querySelector('#empty').hidden;"), true);

  const first = (await videoState()).time;
  await waitFor("the time to advance", async () => (await videoState()).time > first, 5_000);

  const landed = await page(`const v = document.querySelector('#video');
    await new Promise((resolve) => { v.addEventListener('seeked', resolve, { once: true }); v.currentTime = 8; });
    return v.currentTime;`);
  assert.ok(Math.abs(landed - 8) < 0.5, `seek landed at ${landed}`);
  await app.screenshot("main-video-dark");
});

test("audio and image files open in their stages", async () => {
  await sendEvent("open-files", ["", "  ", song]);
  await waitFor("the audio stage", async () =>
    page("return document.body.classList.contains('is-audio-only') && !document.querySelector('#audio-stage').hidden && document.querySelector('#video').readyState >= 1;"));
  assert.equal(await page("return document.querySelector('#filename').textContent;"), "tone.mp3");

  await sendEvent("open-files", [picture]);
  await waitFor("the image stage", async () =>
    page("const img = document.querySelector('#image-view'); return document.body.classList.contains('is-image-only') && !document.querySelector('#image-stage').hidden && img.complete && img.naturalWidth === 320;"));
  assert.equal(await page("return document.querySelector('#video').getAttribute('src');"), null);
  assert.equal(await page("return document.querySelector('#audio-stage').hidden;"), true);
});

test("the image strip shows a photo by its thumbnail and a drawing as itself, loaded lazily", async () => {
  const pictures = path.join(folder, "pictures");
  await mkdir(pictures);
  const photo = path.join(pictures, "a photo.jpg");
  const drawing = path.join(pictures, "b drawing.svg");
  ffmpeg("-f", "lavfi", "-i", "testsrc=size=1600x1200", "-frames:v", "1", photo);
  await writeFile(drawing, '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30"><rect width="40" height="30" fill="red"/></svg>');
  await sendEvent("open-files", [photo]);
  let strip = null;
  await waitFor("the strip's pictures", async () => {
    strip = await page(`return [...document.querySelectorAll('#image-playlist-list .image-playlist-thumb')]
      .map((img) => ({ src: img.getAttribute('src') ?? '', loading: img.loading, width: img.complete ? img.naturalWidth : 0 }));`);
    return strip.length === 2 && strip.every((thumb) => thumb.width > 0);
  }, 20_000);
  const sources = strip.map(({ src }) => decodeURIComponent(new URL(src).pathname));
  // The photo comes from the back end's thumbnail cache, shrunk to fit
  // 320 × 320; the drawing, which gets no thumbnail, is the file itself.
  assert.match(sources[0], /\/folder-thumbs\/[0-9a-f]{16}\/[0-9a-f]{16}\.jpg$/, JSON.stringify(strip));
  assert.equal(strip[0].width, 320);
  assert.ok(sources[1].endsWith(drawing), JSON.stringify(strip));
  assert.deepEqual(strip.map(({ loading }) => loading), ["lazy", "lazy"]);
});

test("a file dropped on the window opens; only the first of several counts", async () => {
  await sendEvent("shell:drag-drop", { type: "enter", paths: [clip] });
  await waitFor("the drop outline", () => page("return document.querySelector('#stage').classList.contains('dragover');"));
  await sendEvent("shell:drag-drop", { type: "drop", paths: [clip, song] });
  await waitFor("the dropped clip", async () =>
    page("return document.querySelector('#filename').textContent === 'talk clip.mp4' && !document.body.classList.contains('is-image-only');"));
  assert.equal(await page("return document.querySelector('#stage').classList.contains('dragover');"), false);

  await page("localStorage.setItem('videoplayer.uiLanguage.v1', 'en'); return true;");
  await reloadPage();
  await sendEvent("shell:drag-drop", { type: "drop", paths: [archive] });
  await waitFor("the format message", async () =>
    (await page("return document.querySelector('#status').textContent;")) ===
    "This format can't be opened. Choose a video, audio, or image file.");
});

test("a video without a picture is handed off once and its playable copy plays", async () => {
  await sendEvent("open-files", [voice]);
  await waitFor("the playable copy", async () => {
    const state = await videoState();
    return state.ready >= 1 && !decodeURIComponent(state.src).endsWith("/voice only.mp4") && state.src !== "";
  }, 30_000);
  const copy = decodeURIComponent((await videoState()).src);
  assert.match(copy, /playable/);
  assert.equal(await page("return document.querySelector('#filename').textContent;"), "voice only.mp4");
  await waitFor("the copy playing", async () => (await videoState()).time > 0.3, 20_000);
  // The copy has no picture either; it plays instead of being handed off again.
  assert.equal(decodeURIComponent((await videoState()).src), copy);
  assert.equal(await page("return document.querySelector('#status').textContent;"), "");
});

test("a video without a picture resumes in its playable copy where it was left", async () => {
  await page("localStorage.setItem('videoplayer.videoPosition.v1', JSON.stringify({ [args[0]]: 9 })); return true;",
    [longVoice.toLowerCase()]);
  await sendEvent("open-files", [longVoice]);
  await waitFor("the playable copy", async () => {
    const state = await videoState();
    return state.ready >= 1 && /playable/.test(decodeURIComponent(state.src));
  }, 30_000);
  // From 0 the copy would need 9 s of playing to get there.
  await waitFor("the copy at the stored position", async () => (await videoState()).time >= 9, 5_000);
});

test("a file nothing can play shows the preparation's failure", async () => {
  const converting = "この形式はそのままでは再生できないため、再生できる形式に変換しています…";
  await page("localStorage.setItem('videoplayer.uiLanguage.v1', 'ja'); return true;");
  await reloadPage();
  await sendEvent("open-files", [broken]);
  await waitFor("the failure", async () => {
    const text = await page("return document.querySelector('#status').textContent;");
    return text !== "" && text !== converting && !text.startsWith("再生できる形式に変換しています");
  }, 30_000);
  const text = await page("return document.querySelector('#status').textContent;");
  assert.ok(
    ["No playable video or audio was found in this file", "このファイルには再生できる映像や音声が見つかりません",
      "Couldn't convert to a playable format", "再生できる形式に変換できませんでした"].includes(text),
    text,
  );
});

test("the page language follows the stored setting, else the web view's language", async () => {
  const texts = "return [document.documentElement.lang, document.querySelector('#empty-open-button').textContent, document.querySelector('#window-close').getAttribute('aria-label')];";
  await page("localStorage.setItem('videoplayer.uiLanguage.v1', 'ja'); return true;");
  await reloadPage();
  assert.deepEqual(await page(texts), ["ja", "ファイルを開く", "閉じる"]);

  await page(`const { setUiLanguage } = await import(args[0]); return setUiLanguage('en');`, [I18N_MODULE]);
  await reloadPage();
  assert.deepEqual(await page(texts), ["en", "Open file", "Close"]);

  await page("localStorage.setItem('videoplayer.uiLanguage.v1', 'EN'); return true;");
  await reloadPage();
  const language = await page("return navigator.language.toLowerCase().startsWith('ja') ? 'ja' : 'en';");
  assert.equal((await page(texts))[0], language);
});

test("the sample offer opens the bundled conversation", async (t) => {
  const sample = path.join(path.dirname(appBinary()), "sample", "Sample_English_Conversation.mp3");
  if (!existsSync(sample)) {
    t.skip(`the build does not place resources/sample beside the executable (${sample})`);
    return;
  }
  await reloadPage();
  await waitFor("the offer", () => page("return !document.querySelector('#resume-banner').hidden;"));
  await app.screenshot("main-start-dark");
  await page("document.querySelector('#resume-banner .resume-button').click(); return true;");
  await waitFor("the sample", async () =>
    page("return document.querySelector('#filename').textContent === 'Sample_English_Conversation.mp3' && document.querySelector('#video').readyState >= 1;"));
  assert.ok((await page("return document.querySelector('#video').duration;")) > 30);
  // The offer calls it transcribed: its sentences are listed at once.
  await waitFor("the sample's sentences", () =>
    page("return document.querySelectorAll('#audio-transcript-list .audio-transcript-line').length === 11;"));
  assert.equal(
    await page("return document.querySelector('#audio-transcript-list .audio-transcript-line .audio-transcript-en').textContent;"),
    "Hi Emma, how was your weekend?",
  );
});

test("the light theme applies at start and the offer can be closed for this load", async () => {
  await page("localStorage.setItem('videoplayer.appearance.v2', JSON.stringify({ theme: 'light', glass: true })); return true;");
  await reloadPage();
  assert.deepEqual(
    await page("return [document.documentElement.dataset.theme, document.documentElement.classList.contains('is-glass'), document.querySelector('#app-glass').checked, document.querySelector('#app-glass-option').hidden];"),
    ["light", false, true, true],
  );
  await app.screenshot("main-start-light");
  await page("document.querySelector('#resume-banner .resume-banner-close').click(); return true;");
  assert.equal(await page("return document.querySelector('#resume-banner').hidden && document.querySelector('#resume-banner').childElementCount === 0;"), true);

  await sendEvent("open-files", [clip]);
  await waitFor("the clip", async () => (await videoState()).ready >= 1);
  await app.screenshot("main-video-light");
  await page("localStorage.removeItem('videoplayer.appearance.v2'); return true;");
});
