// The study screens laid out at the program's small window (960 × 640), at
// the default size and maximised, in English and in Japanese: the audio
// screen keeps a usable sentence list with nothing overlapping, the video
// study panel's header controls are all reachable, the transcription
// dialog's actions stay in view, the goal panel's chart and picker are not
// cut, the study-log help stays inside its menu, and labels are not cut or
// broken into lines. Screenshots of each view are kept under
// $ARDEVO_E2E_SCREENSHOTS. One test file per language runs these checks.
import assert from "node:assert/strict";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { I18N_MODULE, reloadMainPageWith, startAppUnderWindowManager, waitForMainPage } from "./harness.mjs";
import { ffmpeg } from "./fixtures.mjs";
import { layoutProbe } from "./layout-probe.mjs";
import { waitFor } from "./processes.mjs";
import { windowSizing } from "./window-sizing.mjs";

const SIZES = [
  { name: "small", width: 960, height: 640 },
  { name: "default", width: 1280, height: 860 },
  { name: "maximised", maximise: true },
];
const SENTENCES = [
  "Hi Emma, how was your weekend?",
  "It was great, thanks. I went hiking in the mountains with my sister.",
  "That sounds fun. Was the weather nice?",
  "It was sunny on Saturday, but it rained a little on Sunday morning.",
  "Did you stay in a hotel?",
  "No, we stayed in a small cabin near the lake. It was very quiet.",
  "I'd love to do that someday.",
  "You should come with us next time. We're planning another trip in May.",
  "Really? I'd like that. What should I bring?",
  "Good shoes, a warm jacket, and some snacks. That's all you need.",
];

let folder;
let talk;
let lesson;
let app;

async function page(script, args = [], timeoutMs) {
  const answer = await app.evaluate(script, args, timeoutMs);
  if ("error" in answer) throw new Error(answer.error);
  return answer.value;
}

const probe = layoutProbe(page);
const { applySize, eventsOver, settled } = windowSizing(page);

const two = (n) => String(n).padStart(2, "0");
const srtTime = (s) => `00:${two(Math.floor(s / 60))}:${two(s % 60)},000`;
const srt = (texts) => texts.map((text, i) => `${i + 1}\n${srtTime(i * 4)} --> ${srtTime(i * 4 + 3)}\n${text}\n`).join("\n");

async function setUp() {
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-layout-"));
  talk = path.join(folder, "weekend talk.mp3");
  lesson = path.join(folder, "weekend lesson.mp4");
  ffmpeg("-f", "lavfi", "-i", "sine=frequency=300:duration=42", "-c:a", "libmp3lame", talk);
  ffmpeg("-f", "lavfi", "-i", "sine=frequency=220:duration=42", "-c:a", "libmp3lame", path.join(folder, "another talk.mp3"));
  ffmpeg("-f", "lavfi", "-i", "testsrc=size=640x360:rate=25", "-f", "lavfi", "-i", "sine=frequency=300:duration=42",
    "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", lesson);
  for (const file of [talk, lesson]) await writeFile(file.replace(/\.[^.]+$/, ".srt"), srt(SENTENCES));
  await writeFile(talk.replace(/\.mp3$/, ".txt"), "Words to look up: cabin, snacks.\nPractise sentence 4 again.");
  app = await startAppUnderWindowManager({ ready: waitForMainPage });
}

async function tearDown() {
  await app?.stop();
  if (folder) await rm(folder, { recursive: true, force: true });
}

// A fresh page in `language` in the study listening mode, with a blanked
// word (so the review badge shows) and no stored transcription language (so
// the header button opens the dialog).
async function reloadIn(language) {
  const blanks = { [talk]: { path: talk, name: path.basename(talk), sentences: [{ start: 4, end: 7, text: SENTENCES[1], words: [6], addedAt: 1 }] } };
  await reloadMainPageWith(app, {
    "videoplayer.uiLanguage.v1": language,
    "videoplayer.audioListenMode.v1": "study",
    "videoplayer.transcriptBlanks.v1": JSON.stringify(blanks),
    "videoplayer.transcriptLanguage.v1": null,
    "videoplayer.studyGoalMinutes.v1": null,
  });
}

async function openFile(file, listed) {
  const shown = await page("return document.querySelector('#filename').textContent === args[0];", [path.basename(file)]);
  if (!shown) {
    await page(
      `const [module, file] = args; const core = await import(module);
       await core.emitTo(window.__ardevoShell.webviewLabel, "open-files", [file]); return true;`,
      [I18N_MODULE, file],
    );
  }
  await waitFor(`${path.basename(file)} open`, () =>
    page(`return document.querySelector('#filename').textContent === args[0] && document.querySelector('#video').readyState >= 1
            && (!args[1] || document.querySelectorAll('#audio-transcript-list .audio-transcript-line').length === args[2]);`,
    [path.basename(file), listed, SENTENCES.length]), 30_000);
  await page("const v = document.querySelector('#video'); v.pause(); document.activeElement?.blur(); return true;");
}

// Scrolls each element into view (the goal panel and the study-log menu
// scroll), then checks it.
async function unreachableInView(selectors) {
  const problems = [];
  for (const selector of selectors) {
    await page("document.querySelector(args[0])?.scrollIntoView({ block: 'nearest' }); return true;", [selector]);
    await settled(selector);
    problems.push(...(await probe.unreachable([selector])));
  }
  return problems;
}

const click = (selector) => page("document.querySelector(args[0]).click(); return true;", [selector]);
const pressEscape = () => page("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return true;");

function expectNone(problems, what) {
  assert.deepEqual(problems, [], `${what}:\n  ${problems.join("\n  ")}`);
}

async function shot(name) {
  await app.screenshot(`study-layout-${name}`);
}

const TOP_ROW = ["#sentence-prev", "#sentence-next", "#sentence-pause", "#repeating-help-button", "#sentence-hide-en",
  "#dictation-help-button", "#sentence-shortcut-button", "#audio-transcript-run"];
const TABS = ["#audio-list-button", "#audio-history-button", "#audio-goal-button", "#audio-review-button", "#audio-calendar-button"];

async function checkAudioScreen(where) {
  await openFile(talk, true);
  await click("#audio-list-button");
  if (await page("return !document.querySelector('#audio-calendar-menu').hidden;")) await click("#audio-calendar-button");
  await settled("#audio-transcript-list");
  await shot(`${where}-audio`);
  expectNone(await probe.unreachable([...TOP_ROW, ...TABS, "#audio-transcript-ja", "#audio-memo-input", "#audio-memo-stamp",
    "#audio-transcript-list .audio-transcript-line[data-index='0']", "#audio-playlist-list .audio-playlist-item"]), `${where}: audio screen`);
  expectNone(await probe.overlaps([".audio-stage-top", ".audio-stage-panels", "#audio-transcript", ".audio-memo"]), `${where}: audio screen parts`);
  expectNone(await probe.badLines([...TOP_ROW.map((s) => [s, 1]), ...TABS.map((s) => [s, 1])]), `${where}: audio screen labels`);
  // At least three sentences are in view at once.
  const rows = await page(
    `const list = document.querySelector('#audio-transcript-list');
     const row = list.querySelector('.audio-transcript-row').getBoundingClientRect();
     return list.clientHeight / row.height;`);
  assert.ok(rows >= 3, `${where}: the sentence list shows ${rows.toFixed(1)} rows`);
  assert.equal(await page("return document.scrollingElement.scrollHeight <= innerHeight;"), true, `${where}: the page scrolls`);
}

async function checkGoalPanel(where) {
  // The panel stays open from an earlier screen when nothing closed it; the
  // tab would then close it.
  if (await page("return document.querySelector('#audio-goal-panel').hidden;")) await click("#audio-goal-button");
  await waitFor("the goal panel", () => page("return !document.querySelector('#audio-goal-panel').hidden;"));
  // A scroll of the panel closes the list: a new size may have moved it.
  await settled("#audio-goal-panel");
  await eventsOver("scroll", "#audio-goal-panel");
  await page("localStorage.removeItem('videoplayer.studyGoalMinutes.v1'); return true;");
  await click("#study-goal-picker-button");
  await waitFor("the goal picker", () => page("return !document.querySelector('#study-goal-picker-list').hidden;"));
  await settled("#study-goal-picker-list");
  await shot(`${where}-goal-picker`);
  const picker = await page(
    `const list = document.querySelector('#study-goal-picker-list');
     return { height: list.getBoundingClientRect().height, options: list.children.length };`);
  assert.ok(picker.height >= 120, `${where}: the goal picker is ${picker.height} px high`);
  expectNone(await probe.unreachable(["#study-goal-picker-list"]), `${where}: goal picker`);
  // Choosing 30 minutes closes the list.
  await click("#study-goal-picker-list [data-value='30']");
  await waitFor("the goal chosen", () => page("return document.querySelector('#study-goal-picker-list').hidden;"));
  await settled("#study-goal-chart");
  await shot(`${where}-goal`);
  expectNone(await unreachableInView(["#study-goal-close", "#study-goal-picker-button", ".study-goal-tab[data-period='month']",
    "#study-goal-chart", "#study-goal-time", "#study-goal-notify"]), `${where}: goal panel`);
  const bars = await page(
    `const chart = document.querySelector('#study-goal-chart').getBoundingClientRect();
     return [...document.querySelectorAll('#study-goal-chart *')].filter((node) => {
       const r = node.getBoundingClientRect();
       return r.width > 0 && (r.left < chart.left - 0.5 || r.right > chart.right + 0.5 || r.top < chart.top - 0.5 || r.bottom > chart.bottom + 0.5);
     }).length;`);
  assert.equal(bars, 0, `${where}: parts of the chart stick out of it`);
  // Drawn at its container's width of this window size, one unit a pixel
  // (or wider, when the bars need more room than there is).
  const width = await page(
    `const chart = document.querySelector('#study-goal-chart');
     const bars = chart.querySelectorAll('.study-bar').length;
     return { drawn: Number(chart.querySelector('svg').getAttribute('width')), wanted: Math.max(bars * 30, Math.floor(chart.clientWidth)) };`);
  assert.equal(width.drawn, width.wanted, `${where}: the chart is drawn for another width`);
  await click("#study-goal-close");
}

async function checkStudyLogHelp(where) {
  await click("#audio-calendar-button");
  await waitFor("the study-log menu", () => page("return !document.querySelector('#audio-calendar-menu').hidden;"));
  const help = "#audio-calendar-menu .audio-calendar-item:nth-child(2) .audio-calendar-help";
  if (await page("return document.querySelector(args[0]).hidden;", [help])) await click(`${help}-button`);
  await settled("#audio-calendar-menu");
  await shot(`${where}-study-log-help`);
  expectNone(await probe.unreachable(["#audio-calendar-menu .audio-calendar-item:nth-child(2) .audio-calendar-help"]), `${where}: study-log help`);
  expectNone(await unreachableInView(["#audio-calendar-menu .audio-calendar-item:last-child .audio-calendar-action"]), `${where}: study-log menu`);
  assert.equal(await page("return document.scrollingElement.scrollHeight <= innerHeight && document.scrollingElement.scrollWidth <= innerWidth;"),
    true, `${where}: the open help makes the page scroll`);
  await click("#audio-calendar-button");
}

async function checkTranscribeDialog(where, file) {
  await click("#audio-transcript-run");
  await waitFor("the transcription dialog", () => page("return !document.querySelector('#transcript-overlay').hidden;"));
  await settled(".transcript-dialog");
  await shot(`${where}-transcribe-${file}`);
  expectNone(await probe.unreachable(["#transcript-start", "#transcript-cancel", "#transcript-status",
    "#transcript-language-fieldset input[value='en']"]), `${where}: transcription dialog on the ${file}`);
  await click("#transcript-cancel");
  await waitFor("the dialog closed", () => page("return document.querySelector('#transcript-overlay').hidden;"));
}

async function checkVideoPanel(where) {
  await openFile(lesson, false);
  if (await page("return document.querySelector('#video-study-panel').hidden;")) await click("#transcript-button");
  await waitFor("the study panel's list", () =>
    page("return !document.querySelector('#video-study-panel').hidden && document.querySelectorAll('#video-study-panel .audio-transcript-line').length === args[0];",
      [SENTENCES.length]), 15_000);
  await settled("#video-study-panel");
  await shot(`${where}-video-panel`);
  expectNone(await probe.unreachable([...TOP_ROW.map((s) => `#video-study-panel ${s}`), "#video-study-panel #audio-transcript-ja",
    "#video-study-panel .audio-transcript-line[data-index='0']"]), `${where}: video study panel`);
  expectNone(await probe.badLines([[".video-study-title", 1], ...TOP_ROW.map((s) => [s, 1])]), `${where}: video study panel labels`);
  // The dictation guide opens under its button, inside the window.
  await click("#dictation-help-button");
  await waitFor("the dictation guide", () => page("return !document.querySelector('#dictation-guide').hidden;"));
  await shot(`${where}-video-guide`);
  expectNone(await probe.unreachable(["#dictation-guide .sentence-guide-ok", "#dictation-guide .sentence-guide-title"]), `${where}: dictation guide`);
  await click("#dictation-help-button");
  await checkTranscribeDialog(where, "video");
}

// The tests of one page language, each window size in turn.
export function defineLayoutTests(language) {
  before(setUp);
  after(tearDown);
  for (const size of SIZES) {
    test(`${language}, ${size.name} window: the study screens fit with every control reachable`, async () => {
      if (size === SIZES[0]) await reloadIn(language);
      await applySize(size);
      const where = `${language}-${size.name}`;
      await checkAudioScreen(where);
      await checkGoalPanel(where);
      await checkStudyLogHelp(where);
      await checkTranscribeDialog(where, "audio");
      await checkVideoPanel(where);
      await pressEscape();
    });
  }
}
