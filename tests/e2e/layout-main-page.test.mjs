// The main page's layers and sizes in the real application under a window
// manager: the stacking level and placing of each layer, the transcription
// dialog covering the whole window, a pop-up card over the window buttons,
// the video study panel's width rule, the status line laid over the caption,
// the launchers' words, the image view's open button and the image sidebar's
// clearance in the shell, and the eight-row seek bar's rows at several window
// sizes: full while the sentence list keeps three lines with them, slim below
// that, down to where the full rows would leave the list no room at all.
// Screenshots are kept under $ARDEVO_E2E_SCREENSHOTS.
import assert from "node:assert/strict";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { I18N_MODULE, reloadMainPageWith, startAppUnderWindowManager, waitForMainPage } from "./lib/harness.mjs";
import { ffmpeg } from "./lib/fixtures.mjs";
import { waitFor } from "./lib/processes.mjs";
import { windowSizing } from "./lib/window-sizing.mjs";

const SENTENCES = [
  "Good morning, everyone.",
  "Today we are going to talk about the weather.",
  "It has been raining all week.",
  "The forecast says it will be sunny tomorrow.",
  "Let's hope it is right this time.",
  "Please open your books to page ten.",
  "Read the first paragraph quietly.",
  "Then tell your partner what it says.",
];

let folder;
let talk;
let lesson;
let picture;
let app;

async function page(script, args = []) {
  const answer = await app.evaluate(script, args);
  if ("error" in answer) throw new Error(answer.error);
  return answer.value;
}

const { applySize, settled } = windowSizing(page);
const click = (selector) => page("document.querySelector(args[0]).click(); return true;", [selector]);

const two = (n) => String(n).padStart(2, "0");
const srt = (texts) =>
  texts.map((text, i) => `${i + 1}\n00:00:${two(i * 4)},000 --> 00:00:${two(i * 4 + 3)},000\n${text}\n`).join("\n");

before(async () => {
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-layout-page-"));
  talk = path.join(folder, "morning talk.mp3");
  lesson = path.join(folder, "morning lesson.mp4");
  picture = path.join(folder, "chart.png");
  ffmpeg("-f", "lavfi", "-i", "sine=frequency=300:duration=34", "-c:a", "libmp3lame", talk);
  ffmpeg("-f", "lavfi", "-i", "testsrc=size=640x360:rate=25", "-f", "lavfi", "-i", "sine=frequency=300:duration=34",
    "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", lesson);
  ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x240", "-frames:v", "1", picture);
  for (const file of [talk, lesson]) await writeFile(file.replace(/\.[^.]+$/, ".srt"), srt(SENTENCES));
  app = await startAppUnderWindowManager({ ready: waitForMainPage });
  // English, the study listening mode, and no transcription language chosen
  // (so the transcribe button opens the dialog).
  await reloadMainPageWith(app, {
    "videoplayer.uiLanguage.v1": "en",
    "videoplayer.audioListenMode.v1": "study",
    "videoplayer.transcriptLanguage.v1": null,
  });
});

after(async () => {
  await app?.stop();
  if (folder) await rm(folder, { recursive: true, force: true });
});

// Opens a file as a hand-over from the back end would and waits until it is
// ready (and, for the audio, its sentence list is drawn). A media file is
// loaded again even when it is the one open, so its wait is for that load:
// the state the last open left would pass at once, and a step taken then
// would meet the open half done.
async function openFile(file) {
  await page(
    `const [module, file] = args; const core = await import(module);
     window.__mediaLoaded = false;
     document.querySelector('#video').addEventListener('loadedmetadata', () => { window.__mediaLoaded = true; }, { once: true });
     await core.emitTo(window.__ardevoShell.webviewLabel, "open-files", [file]); return true;`,
    [I18N_MODULE, file],
  );
  await waitFor(`${path.basename(file)} open`, () =>
    page(`const [name, audio, count] = args;
          if (document.querySelector('#filename').textContent !== name) return false;
          if (document.body.classList.contains('is-image-only')) return document.querySelector('#image-view').complete;
          return window.__mediaLoaded && document.querySelector('#video').readyState >= 1
            && (!audio || document.querySelectorAll('#audio-transcript-list .audio-transcript-line').length === count);`,
    [path.basename(file), file === talk, SENTENCES.length]), 30_000);
  await page("const v = document.querySelector('#video'); if (v.src) v.pause(); document.activeElement?.blur(); return true;");
}

async function backToList() {
  await click("#media-back");
  await waitFor("the file list", () => page("return !document.querySelector('#empty').hidden;"));
}

// Opens the video with its study panel shown.
async function openLessonWithPanel() {
  await openFile(lesson);
  if (await page("return document.querySelector('#video-study-panel').hidden;")) await click("#transcript-button");
  await waitFor("the video study panel", () => page("return !document.querySelector('#video-study-panel').hidden;"));
}

// Whether a press at the centre of `selector` reaches an element inside
// `layer` (the element itself when no layer is named).
const pressReaches = (selector, layer = selector) =>
  page(`const r = document.querySelector(args[0]).getBoundingClientRect();
        const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        return hit !== null && hit.closest(args[1]) !== null;`, [selector, layer]);

test("each layer has its stacking level and placing", async () => {
  await openFile(lesson);
  // Layers in the markup, and pop-ups the scripts make (a made element of
  // that class stands in for them).
  const levels = await page(
    `return args[0].map(([selector, made]) => {
       let element = document.querySelector(selector);
       if (made) {
         element = document.createElement("div");
         element.className = selector.slice(1);
         document.body.append(element);
       }
       const style = getComputedStyle(element);
       const level = [selector, style.position, style.zIndex];
       if (made) element.remove();
       return level;
     });`,
    [[
      [".study-card", true], [".selection-translate-card", true], [".selection-translate-button", true],
      [".fs-marquee-box", true], [".toolbar-ghost", true], [".es-overlay", true],
      ["#media-back", false], ["#job-chip", false],
      ["#settings-overlay", false], ["#transcript-overlay", false], ["#controls-chrome-overlay", false],
      [".window-controls", false], [".window-drag", false],
      ["#upscale-overlay", false], ["#image-crop-overlay", false], ["#image-resize-overlay", false],
      ["#image-search-overlay", false], ["#status", false], ["#video-study-panel", false],
      ["#caption-overlay", false], ["#text-stage", false],
      ["#stage-toggle", false], ["#image-stage", false], ["#audio-stage", false], ["#empty", false],
    ]],
  );
  assert.deepEqual(levels, [
    [".study-card", "fixed", "3000"],
    [".selection-translate-card", "fixed", "3000"],
    [".selection-translate-button", "fixed", "3000"],
    [".fs-marquee-box", "fixed", "2400"],
    [".toolbar-ghost", "fixed", "1000"],
    [".es-overlay", "fixed", "85"],
    ["#media-back", "fixed", "90"],
    ["#job-chip", "fixed", "90"],
    ["#settings-overlay", "fixed", "80"],
    ["#transcript-overlay", "fixed", "80"],
    ["#controls-chrome-overlay", "fixed", "80"],
    [".window-controls", "fixed", "80"],
    [".window-drag", "fixed", "70"],
    ["#upscale-overlay", "absolute", "6"],
    ["#image-crop-overlay", "absolute", "6"],
    ["#image-resize-overlay", "absolute", "6"],
    ["#image-search-overlay", "absolute", "5"],
    ["#status", "absolute", "3"],
    ["#video-study-panel", "absolute", "3"],
    ["#caption-overlay", "absolute", "2"],
    ["#text-stage", "absolute", "2"],
    ["#stage-toggle", "absolute", "1"],
    ["#image-stage", "absolute", "1"],
    ["#audio-stage", "absolute", "1"],
    ["#empty", "absolute", "1"],
  ]);

  // While the image search is open, its messages show over its overlay.
  assert.deepEqual(await page(
    `document.body.classList.add('is-image-searching');
     const levels = ['#status', '#image-search-overlay'].map((s) => Number(getComputedStyle(document.querySelector(s)).zIndex));
     document.body.classList.remove('is-image-searching');
     return levels[0] > levels[1];`), true);

  // A pop-up card put where the window buttons are lies over them.
  await page(
    `const r = document.querySelector('#window-close').getBoundingClientRect();
     const card = document.createElement("div");
     card.className = "study-card";
     card.id = "made-card";
     Object.assign(card.style, { left: r.left - 40 + "px", top: r.top - 4 + "px", width: "120px", height: "60px" });
     document.body.append(card);
     return true;`);
  assert.equal(await pressReaches("#window-close", "#made-card"), true);
  await page("document.querySelector('#made-card').remove(); return true;");
  assert.equal(await pressReaches("#window-close"), true);
});

test("the transcription dialog covers the whole window, the playback bar and the window buttons too", async () => {
  await openLessonWithPanel();
  await click("#audio-transcript-run");
  await waitFor("the transcription dialog", () => page("return !document.querySelector('#transcript-overlay').hidden;"));
  await settled(".transcript-dialog");
  await app.screenshot("layout-transcription-dialog");
  const overlay = await page(
    `const r = document.querySelector('#transcript-overlay').getBoundingClientRect();
     const dialog = document.querySelector('.transcript-dialog').getBoundingClientRect();
     return { box: [r.left, r.top, r.width, r.height], window: [0, 0, innerWidth, innerHeight],
              clearAtTop: dialog.top >= 52, paddingTop: getComputedStyle(document.querySelector('#transcript-overlay')).paddingTop };`);
  assert.deepEqual(overlay.box, overlay.window);
  assert.equal(overlay.paddingTop, "52px");
  assert.equal(overlay.clearAtTop, true);
  for (const covered of ["#play-button", "#seek", "#window-close"]) {
    assert.equal(await pressReaches(covered, "#transcript-overlay"), true, `${covered} lies under the dialog`);
  }
  await click("#transcript-cancel");
  await waitFor("the dialog closed", () => page("return document.querySelector('#transcript-overlay').hidden;"));
  assert.equal(await pressReaches("#play-button"), true);
});

test("the video study panel is clamp(380px, 38%, 560px) wide and the caption is centred beside it", async () => {
  await openLessonWithPanel();
  // Sentence 1 (4 s to 7 s) shows as the caption.
  await page("document.querySelector('#video').currentTime = 5; return true;");
  await waitFor("the caption", () => page("return !document.querySelector('#caption-overlay').hidden;"));
  for (const [width, height, panelWidth] of [[960, 640, 380], [1280, 860, 486.4], [1600, 900, 560]]) {
    await applySize({ width, height });
    await settled("#video-study-panel");
    await app.screenshot(`layout-video-panel-${width}`);
    const layout = await page(
      `const stage = document.querySelector('#stage').getBoundingClientRect();
       const panel = document.querySelector('#video-study-panel').getBoundingClientRect();
       const caption = document.querySelector('#caption-overlay').getBoundingClientRect();
       return { stage: stage.width, panel: panel.width, panelRight: panel.right, stagePadding: getComputedStyle(document.querySelector('#stage')).paddingRight,
                captionCentre: caption.left + caption.width / 2, panelTop: document.querySelector('.video-study-head').getBoundingClientRect().top };`);
    const where = `${width} × ${height}`;
    assert.equal(layout.stage, width, where);
    assert.ok(Math.abs(layout.panel - panelWidth) < 0.5, `${where}: the panel is ${layout.panel} px wide`);
    assert.ok(Math.abs(layout.panelRight - width) < 0.5, `${where}: the panel ends at ${layout.panelRight}`);
    assert.ok(Math.abs(parseFloat(layout.stagePadding) - panelWidth) < 0.5, `${where}: the stage keeps ${layout.stagePadding}`);
    assert.ok(Math.abs(layout.captionCentre - (width - panelWidth) / 2) < 1, `${where}: the caption's centre is at ${layout.captionCentre}`);
    assert.ok(layout.panelTop >= 52, `${where}: the panel's head is ${layout.panelTop} px from the top`);
  }
  await applySize({ width: 1280, height: 860 });
});

test("a status message lies over the caption, which stays where it is", async () => {
  // The media is held still on sentence 1 (4 s to 7 s), so that only the
  // status line could move the caption. The lesson may be open already: its
  // new load starts playback (and applies a resume point) only after the
  // open's wait has passed, so the hold waits for that load.
  await page(`window.__e2eLessonLoads = 0;
    document.querySelector('#video').addEventListener('loadstart', () => { window.__e2eLessonLoads += 1; }, { once: true });
    return true;`);
  await openFile(lesson);
  if (!(await page("return document.querySelector('#video-study-panel').hidden;"))) await click("#transcript-button");
  await waitFor("the lesson loaded", () => page("return window.__e2eLessonLoads === 1 && document.querySelector('#video').readyState >= 2;"));
  await page("const video = document.querySelector('#video'); video.pause(); video.currentTime = 5; return true;");
  // A paused video's position may still settle by a fraction of a frame
  // after its seek; the caption shown is what must not change.
  const heldStill = () => page(
    `const video = document.querySelector('#video');
     return video.paused && !video.seeking && video.currentTime >= 4 && video.currentTime < 7
       && !document.querySelector('#caption-overlay').hidden && document.querySelector('#caption-text').textContent === args[0];`,
    [SENTENCES[1]]);
  await waitFor("the media held on sentence 1", heldStill);
  await settled("#caption-overlay");
  const captionBox = () => page("const r = document.querySelector('#caption-overlay').getBoundingClientRect(); return [r.left, r.top, r.width, r.height];");
  const before = await captionBox();
  await page("document.querySelector('#status').textContent = 'A message long enough to cross the caption line'; return true;");
  await settled("#status");
  await app.screenshot("layout-status-over-caption");
  assert.equal(await heldStill(), true, "the media stayed on sentence 1");
  assert.deepEqual(await captionBox(), before);
  const overlap = await page(
    `const s = document.querySelector('#status').getBoundingClientRect();
     const c = document.querySelector('#caption-overlay').getBoundingClientRect();
     return Math.min(s.bottom, c.bottom) - Math.max(s.top, c.top) > 0;`);
  assert.equal(overlap, true, "the status line sits on the caption's line");
  await page("document.querySelector('#status').textContent = ''; return true;");
});

test("the launchers show their words at the small window size and the image view's open button stays hidden in the shell", async () => {
  await applySize({ width: 960, height: 640 });
  await backToList();
  await settled(".file-browser-toolbar");
  await app.screenshot("layout-toolbar-960");
  const launchers = await page(
    `return [...document.querySelectorAll('.launcher-label')].map((label) => {
       const r = label.getBoundingClientRect();
       return { text: label.textContent, whole: r.width > 20 && label.scrollWidth <= Math.ceil(r.width) + 1 && getComputedStyle(label).clip === 'auto' };
     });`);
  assert.deepEqual(launchers, [{ text: "Live stream translation", whole: true }, { text: "Study with YouTube", whole: true }]);
  for (const button of ["#live-translate-button", "#youtube-study-button", "#settings-button", "#file-browser-open-new"]) {
    assert.equal(await pressReaches(button), true, `${button} can be pressed`);
  }

  await openFile(picture);
  await app.screenshot("layout-image-in-shell");
  assert.equal(await page("return getComputedStyle(document.querySelector('#image-open-button')).display;"), "none");
  await applySize({ width: 1280, height: 860 });
});

test("in the shell the image sidebar's list starts 48 px down, below the window buttons that lie over its top", async () => {
  await openFile(picture);
  await waitFor("the folder's images", () => page("return document.querySelectorAll('#image-playlist-list .image-playlist-item').length === 1;"));
  await settled("#image-sidebar");
  const sidebar = await page(
    `const aside = document.querySelector('#image-sidebar');
     const box = aside.getBoundingClientRect();
     const controls = document.querySelector('.window-controls').getBoundingClientRect();
     const item = document.querySelector('#image-playlist-list .image-playlist-item').getBoundingClientRect();
     return { paddingTop: getComputedStyle(aside).paddingTop,
              underButtons: controls.left < box.right && controls.right > box.left && controls.bottom > box.top,
              itemTop: item.top - box.top, clearOfButtons: item.top >= controls.bottom };`);
  assert.deepEqual(sidebar, { paddingTop: "48px", underButtons: true, itemTop: 48, clearOfButtons: true });
  assert.equal(await pressReaches("#image-playlist-list .image-playlist-item"), true);
});

// The rows' sizes and the number of sentences the list shows at once.
const seekLayout = () =>
  page(`const track = document.querySelector('.seek-multi-track').getBoundingClientRect();
        const rail = document.querySelector('.seek-multi-rail').getBoundingClientRect();
        const list = document.querySelector('#audio-transcript-list');
        const row = list.querySelector('.audio-transcript-row').getBoundingClientRect();
        return { track: track.height, rail: rail.height, lines: list.clientHeight / row.height,
                 scrolls: document.scrollingElement.scrollHeight > innerHeight };`);

test("the eight-row seek bar keeps 32 px tracks while the sentence list keeps three lines with them, and gives way below that", async () => {
  await openFile(talk);
  await waitFor("the eight-row seek bar", () => page("return !document.querySelector('#seek-multi').hidden;"));
  // At 760 px high the full rows still leave the list three sentences.
  for (const [width, height] of [[1280, 860], [1280, 760]]) {
    await applySize({ width, height });
    await settled("#audio-transcript-list");
    await app.screenshot(`layout-audio-${width}x${height}`);
    const full = await seekLayout();
    assert.deepEqual([full.track, full.rail, full.scrolls], [32, 28, false], `${width} × ${height}: ${JSON.stringify(full)}`);
    assert.ok(full.lines >= 3, `${width} × ${height}: the list shows ${full.lines.toFixed(1)} sentences`);
  }

  await applySize({ width: 960, height: 640 });
  await settled("#audio-transcript-list");
  await app.screenshot("layout-audio-960x640");
  const small = await seekLayout();
  assert.ok(small.lines >= 3, `960 × 640: the list shows ${small.lines.toFixed(1)} sentences`);
  assert.ok(small.track < 32 && small.rail < 28, `960 × 640: rows of ${small.track} px`);
  assert.equal(small.scrolls, false);
  await applySize({ width: 1280, height: 860 });
});

// The list's height with the full rows, taken without letting a frame pass.
const listWithFullRows = () =>
  page(`const body = document.body;
        const slim = body.classList.contains('is-seek-compact');
        body.classList.remove('is-seek-compact');
        const height = document.querySelector('#audio-transcript-list').clientHeight;
        body.classList.toggle('is-seek-compact', slim);
        return height;`);

test("where the full rows would squeeze the sentence list to 0 px, the rows go slim and give it sentences back where the rest leaves room", async () => {
  await openFile(talk);
  await waitFor("the eight-row seek bar", () => page("return !document.querySelector('#seek-multi').hidden;"));
  // From the smallest window up to about 630 px high at 960 px wide the
  // rest of the audio screen leaves the list nothing beside the full rows.
  // At the smallest height that rest fills the stage beside the slim rows
  // too, so only the rows are checked there.
  for (const [width, height, showsSentences] of [[960, 600, true], [960, 540, true], [960, 480, false]]) {
    await applySize({ width, height });
    await settled("#audio-transcript-list");
    await app.screenshot(`layout-audio-${width}x${height}`);
    const where = `${width} × ${height}`;
    assert.equal(await listWithFullRows(), 0, `${where}: the full rows leave the list room`);
    const slim = await seekLayout();
    assert.ok(slim.track < 32 && slim.rail < 28, `${where}: rows of ${slim.track} px`);
    if (showsSentences) assert.ok(slim.lines >= 1, `${where}: the list shows ${slim.lines.toFixed(1)} sentences`);
    assert.equal(slim.scrolls, false, where);
  }
  await applySize({ width: 1280, height: 860 });
});
