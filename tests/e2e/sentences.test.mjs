// Sentence study in the real application, on generated speech: stepping and
// the slow repeat by the sentence keys, dictation checked word by word, a
// correction written to X.srt with its blanks kept, a review jump into
// another file and one whose file is gone, a captured key, a shadowing take
// from WebKit's fake microphone and a microphone that fails to open.
import assert from "node:assert/strict";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { startApp } from "./lib/harness.mjs";
import { ffmpeg } from "./lib/fixtures.mjs";
import { imagePageTools } from "./lib/image-tools-page.mjs";
import { SLOT, installScoringModel, slotSrt, speechTrack } from "./lib/speech-fixtures.mjs";
import { waitFor } from "./lib/processes.mjs";

const SENTENCES = ["Hello there, my friend.", "I read the book yesterday.", "We will meet again tomorrow."];

let folder;
let data;
let lesson;
let talk;
let other;
let app;
const { page, open, openVideo } = imagePageTools(() => app);
const srt = slotSrt;

before(async () => {
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-sentences-"));
  data = path.join(folder, "data");
  const speech = speechTrack(folder, SENTENCES);
  lesson = path.join(folder, "lesson.mp4");
  talk = path.join(folder, "talk.mp3");
  other = path.join(folder, "other.mp3");
  ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x180:rate=25", "-i", speech, "-c:v", "libx264", "-pix_fmt", "yuv420p",
    "-c:a", "aac", "-shortest", lesson);
  ffmpeg("-i", speech, "-c:a", "libmp3lame", talk);
  ffmpeg("-i", speech, "-c:a", "libmp3lame", other);
  for (const file of [lesson, talk]) await writeFile(file.replace(/\.[^.]+$/, ".srt"), srt(SENTENCES));
  await writeFile(path.join(folder, "other.srt"), srt(["Good night.", "See you soon, my friend."]));
  await installScoringModel(data);
  app = await startApp({ env: { XDG_DATA_HOME: data, ARDEVO_E2E_MOCK_CAPTURE: "1" } });
  await page("localStorage.setItem('videoplayer.uiLanguage.v1', 'ja'); localStorage.setItem('videoplayer.audioListenMode.v1', 'study'); return true;");
  await reloadPage();
});

after(async () => {
  await app?.stop();
  if (folder) await rm(folder, { recursive: true, force: true });
});

async function reloadPage() {
  await page("window.__beforeReload = true; setTimeout(() => location.reload(), 0); return true;");
  await waitFor("the reloaded page", async () => {
    try {
      const state = await app.evaluate("return !window.__beforeReload && document.readyState === 'complete' && document.documentElement.lang !== '';");
      return state.value === true;
    } catch {
      return false;
    }
  });
}

function actions(list) {
  return app.session.request("POST", "/actions", { actions: list });
}

async function pressKey(key) {
  await actions([{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: key }, { type: "keyUp", value: key }] }]);
}

async function click(selector) {
  const rect = await page(
    `const r = document.querySelector(args[0]).getBoundingClientRect();
     return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2), w: r.width };`,
    [selector],
  );
  assert.ok(rect.w > 0, `${selector} is not laid out`);
  await actions([{
    type: "pointer",
    id: "mouse",
    parameters: { pointerType: "mouse" },
    actions: [{ type: "pointerMove", origin: "viewport", x: rect.x, y: rect.y }, { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }],
  }]);
}

const media = () => page(`const v = document.querySelector('#video');
  return { time: v.currentTime, paused: v.paused, rate: v.playbackRate, loop: document.querySelector('#loop-ab-button').classList.contains('is-active') };`);

// Every status message from now on.
const markStatus = () => page(`
  window.__shown = [];
  window.__statusObserver?.disconnect();
  window.__statusObserver = new MutationObserver(() => {
    const text = document.querySelector('#status').textContent;
    if (text) window.__shown.push(text);
  });
  window.__statusObserver.observe(document.querySelector('#status'), { childList: true, characterData: true, subtree: true });
  return true;`);

async function waitForStatus(text, timeoutMs = 15_000) {
  await waitFor(`the status "${text}"`, async () => (await page("return window.__shown;")).includes(text), timeoutMs);
}

// Opens an audio file and waits for its list; a file already open stays as
// it is (opening it again would render its list anew under the test).
async function openAudio(file) {
  const shown = await page("return document.querySelector('#filename').textContent === args[0] && document.querySelector('#video').readyState >= 1;", [path.basename(file)]);
  if (!shown) await open(file);
  await waitFor(`${path.basename(file)} listed`, () =>
    page("return document.querySelector('#filename').textContent === args[0] && document.querySelector('#video').readyState >= 1 && document.querySelectorAll('#audio-transcript-list .audio-transcript-line').length > 0;",
      [path.basename(file)]), 30_000);
  await page("const v = document.querySelector('#video'); v.pause(); document.activeElement?.blur(); return true;");
}

// Clicks an element of the list once it is made (a reopened file renders
// its list again).
async function clickWhenMade(selector) {
  await waitFor(selector, () => page("return document.querySelector(args[0]) !== null;", [selector]));
  await page("document.querySelector(args[0]).click(); return true;", [selector]);
}

const clickRowTool = (tool, row) =>
  clickWhenMade(`#audio-transcript-list .audio-transcript-tool[data-row-tool="${tool}"][data-index="${row}"]`);

// A line gets its word spans when the pointer comes over it.
async function clickWord(row, word) {
  const line = `.audio-transcript-line[data-index="${row}"]`;
  await waitFor(line, () => page("return document.querySelector(args[0]) !== null;", [line]));
  await page("document.querySelector(args[0]).dispatchEvent(new PointerEvent('pointerover', { bubbles: true })); return true;", [line]);
  await clickWhenMade(`${line} [data-word="${word}"]`);
}

test("the sentence keys step to the next sentence and repeat it at 0.75x, and again restore the rate", async () => {
  await openVideo(lesson);
  await waitFor("the transcript", () => page("return document.querySelector('#sentence-next').disabled === false;"));
  await page("document.activeElement?.blur(); return true;");
  await markStatus();
  await pressKey("\uE015"); // ArrowDown: next sentence
  await waitForStatus("2番目の文へ移動しました");
  assert.ok(Math.abs((await media()).time - SLOT) < 0.5, "moved to the second sentence's start");

  await pressKey("e");
  await waitForStatus("この文を0.75倍でリピートします（もう一度押すと解除）");
  let state = await media();
  assert.equal(state.rate, 0.75);
  assert.equal(state.loop, true);
  // The loop brings playback back to the sentence's start.
  await waitFor("a pass of the loop", async () => {
    const t = (await media()).time;
    return t >= SLOT && t < SLOT + 0.5;
  }, 20_000);

  await pressKey("e");
  await waitForStatus("リピートを解除しました");
  state = await media();
  assert.equal(state.rate, 1);
  assert.equal(state.loop, false);
  await page("document.querySelector('#video').pause(); return true;");
});

test("dictation hides the sentences and checks a typed answer word by word", async () => {
  await openAudio(talk);
  await click("#sentence-hide-en");
  assert.equal(await page("return document.querySelector('#audio-transcript-list .audio-transcript-line[data-index=\"1\"]').classList.contains('is-hidden-en');"), true);
  // The guide comes the first time the mode goes on.
  assert.equal(await page("return document.querySelector('#dictation-guide').hidden;"), false);
  await app.screenshot("sentences-dictation-guide");
  await click("#dictation-guide .sentence-guide-ok");
  assert.deepEqual(await page("return [document.querySelector('#dictation-guide').hidden, localStorage.getItem('videoplayer.dictationGuideSeen.v1')];"), [true, "on"]);
  await clickRowTool("dictation", 1);
  await page("const input = document.querySelector('.dictation-input'); input.value = 'I red the book yesterday'; input.focus(); return true;");
  await pressKey("\uE007"); // Enter
  await waitFor("the marks", () => page("return document.querySelectorAll('.audio-transcript-line[data-index=\"1\"] .is-dict-miss').length > 0;"));
  const marks = await page(`return [...document.querySelectorAll('.audio-transcript-line[data-index="1"] [data-word]')]
    .map((w) => [w.textContent, w.classList.contains('is-dict-ok')]);`);
  assert.deepEqual(marks, [["I", true], ["read", false], ["the", true], ["book", true], ["yesterday", true]]);
  assert.equal(await page("return document.querySelector('.dictation-result').textContent;"), "ちがう・余分な語: red");
  await app.screenshot("sentences-dictation");
  await click("#sentence-hide-en");
  assert.equal(await page("return document.querySelectorAll('.is-dict-miss, .is-hidden-en').length;"), 0);
});

test("a corrected sentence is written to X.srt and keeps its blanks", async () => {
  await openAudio(talk);
  // Blank "book" (word 3) of the second sentence.
  await clickWord(1, 3);
  await clickRowTool("edit", 1);
  await page("const input = document.querySelector('.sentence-editor-input'); input.value = 'I really   read the book yesterday.'; input.focus(); return true;");
  await markStatus();
  await pressKey("\uE007");
  await waitForStatus("英文を直しました");
  const srtFile = talk.replace(/\.mp3$/, ".srt");
  await waitFor("X.srt rewritten", async () => (await readFile(srtFile, "utf8")).includes("I really read the book yesterday."));
  assert.equal(await readFile(srtFile, "utf8"), srt([SENTENCES[0], "I really read the book yesterday.", SENTENCES[2]]));
  const stored = await page("return JSON.parse(localStorage.getItem('videoplayer.transcriptBlanks.v1'))[args[0]].sentences;", [talk]);
  assert.deepEqual(stored.map((s) => [s.text, s.words]), [["I really read the book yesterday.", [4]]]);
  assert.equal(await page("return document.querySelector('.audio-transcript-line[data-index=\"1\"] .cloze-blank').textContent;"), "book");
});

test("the review tab opens another file and repeats the blanked sentence", async () => {
  await openAudio(other);
  await clickWord(1, 1);
  await openAudio(talk);
  await click("#audio-review-button");
  const files = await page("return [...document.querySelectorAll('.review-file-name')].map((n) => n.title);");
  assert.deepEqual(files, [other, talk], "the newest blank first");
  await app.screenshot("sentences-review");
  await markStatus();
  await page("document.querySelector('.review-play[data-file=\"' + args[0] + '\"]').click(); return true;", [other]);
  // The last sentence of other.srt ends at its own end, 5.5 s.
  await waitForStatus("この文を繰り返します（0:03 〜 0:05）", 30_000);
  assert.equal(await page("return document.querySelector('#filename').textContent;"), "other.mp3");
  const state = await media();
  assert.equal(state.loop, true);
  assert.ok(state.time >= SLOT - 0.1 && state.time < 2 * SLOT, `playing the second sentence (${state.time})`);
  await page("document.querySelector('#video').pause(); return true;");
});

test("a review entry whose file is gone says so and can be removed", async () => {
  // The blank of the test before in other.mp3 stays; its file goes.
  await rm(other);
  await openAudio(talk);
  if (await page("return document.querySelector('#audio-review-panel').hidden;")) await click("#audio-review-button");
  await markStatus();
  await page("document.querySelector('.review-play[data-file=\"' + args[0] + '\"]').click(); return true;", [other]);
  // The back end's own message, in the language of the test machine.
  await waitFor("the failure", async () =>
    (await page("return window.__shown;")).some((text) => text === "File not found" || text === "ファイルが見つかりません"));
  assert.equal(await page("return document.querySelector('#filename').textContent;"), "talk.mp3");
  await page("document.querySelector('.review-remove[data-file=\"' + args[0] + '\"]').click(); return true;", [other]);
  assert.deepEqual(await page("return [...document.querySelectorAll('.review-file-name')].map((n) => n.title);"), [talk]);
  assert.equal(await page("return document.querySelector('#audio-review-count').textContent;"), "1");
  await click("#audio-list-button");
});

test("a captured sentence key ends with Escape, and the player's own keys work again", async () => {
  await openAudio(talk);
  await click("#sentence-shortcut-button");
  await click('[data-sentence-shortcut="repeat"]');
  assert.equal(await page("return document.querySelector('[data-sentence-shortcut=\"repeat\"]').classList.contains('is-capturing');"), true);
  await pressKey("\uE00C"); // Escape
  assert.equal(await page("return document.querySelector('[data-sentence-shortcut=\"repeat\"]').textContent;"), "R");
  await page("document.activeElement?.blur(); return true;");
  await pressKey("m");
  assert.equal(await page("return document.querySelector('#video').muted;"), true, "the fixed key M mutes");
  await pressKey("m");

  await click('[data-sentence-shortcut="repeat"]');
  await markStatus();
  await pressKey("x");
  await waitForStatus("「英文をリピートする（もう一度押すと解除）」に X キーを割り当てました");
  await click("#sentence-shortcut-button");
  assert.equal(await page("return document.querySelector('#sentence-shortcut-panel').hidden;"), true);
  await page("document.activeElement?.blur(); return true;");
  await pressKey("x");
  await waitFor("the repeat", async () => (await media()).loop);
  await pressKey("x");
  await waitFor("the repeat's end", async () => !(await media()).loop);
  await page("document.querySelector('#video').pause(); return true;");
});

// The fake microphone plays a tone; whether it counts as a voice is WebKit's
// choice, so either end of the take is accepted. The real recording path with
// speech is the null-sink test of shadowing-microphone.test.mjs.
test("a shadowing take from the fake microphone ends in a score or the no-voice message", async () => {
  await openAudio(talk);
  await clickRowTool("shadow", 0);
  await waitFor("the card", () => page("return document.querySelector('.study-card .shadow-record') !== null;"));
  await app.screenshot("sentences-shadowing-card");
  await page("document.querySelector('.shadow-record').click(); return true;");
  await waitFor("the recording", () => page("return document.querySelector('.shadow-record').textContent === '■ 止めて採点';"), 15_000);
  await page("document.querySelector('.shadow-record').click(); return true;");
  await waitFor("a result", () => page(`const status = document.querySelector('.shadow-status').textContent;
    return document.querySelector('.shadow-score') !== null || status.startsWith('声が聞き取れませんでした');`), 60_000);
  await app.screenshot("sentences-shadowing-score");
  assert.equal(await page("return document.querySelector('.shadow-hear').hidden;"), false, "the take can be heard back");
  await page("document.querySelector('.study-card-close').click(); return true;");
  assert.equal(await page("return document.querySelector('.study-card');"), null);
});

test("a microphone that cannot be opened is reported with the error's own message", async () => {
  await openAudio(talk);
  await clickRowTool("shadow", 0);
  await waitFor("the card", () => page("return document.querySelector('.study-card .shadow-record') !== null;"));
  await page(`const devices = navigator.mediaDevices;
    window.__realGetUserMedia = devices.getUserMedia;
    devices.getUserMedia = () => Promise.reject(new DOMException("Requested device not found", "NotFoundError"));
    document.querySelector('.shadow-record').click();
    return true;`);
  try {
    await waitFor("the failure", () => page("return document.querySelector('.shadow-status').textContent !== '';"), 15_000);
    assert.equal(await page("return document.querySelector('.shadow-status').textContent;"), "マイクを使えません: Requested device not found");
    assert.equal(await page("return document.querySelector('.shadow-record').disabled;"), false, "the button can be pressed again");
  } finally {
    await page("navigator.mediaDevices.getUserMedia = window.__realGetUserMedia; return true;");
  }
  await page("document.querySelector('.study-card-close').click(); return true;");
});

// The open list takes the arrows and Space; the window's key handler would
// step the sentences and start playback with them.
test("keys pressed in the goal picker's open list move its option only, not the sentences or playback", async () => {
  await openAudio(talk);
  await waitFor("the transcript", () => page("return document.querySelector('#sentence-next').disabled === false;"));
  if (await page("return document.querySelector('#audio-goal-panel').hidden;")) await click("#audio-goal-button");
  await waitFor("the goal panel", () => page("return !document.querySelector('#audio-goal-panel').hidden;"));
  await click("#study-goal-picker-button");
  await waitFor("the open list", () =>
    page("const list = document.querySelector('#study-goal-picker-list'); return !list.hidden && document.activeElement === list;"));
  const list = () => page(`const list = document.querySelector('#study-goal-picker-list');
    return { open: !list.hidden, active: [...list.children].findIndex((option) => option.id === list.getAttribute('aria-activedescendant')),
      chosen: document.querySelector('#study-goal-picker-value').textContent, option1: list.children[1].textContent };`);
  const start = await list();
  assert.equal(start.active, 0, "the list opens at the current goal, none");
  const still = await media();
  await markStatus();
  // [key, what the list shows after it]
  const steps = [
    ["\uE015", "ArrowDown", { open: true, active: 1 }],
    ["\uE015", "ArrowDown", { open: true, active: 2 }],
    ["\uE013", "ArrowUp", { open: true, active: 1 }],
    ["\uE00D", "Space", { open: false, chosen: start.option1 }],
  ];
  for (const [key, name, expected] of steps) {
    await pressKey(key);
    // The list's own change comes in the same key event as the window's
    // handler, so once it shows, the player has had the key too.
    await waitFor(`the list after ${name}`, async () => {
      const now = await list();
      return Object.entries(expected).every(([field, value]) => now[field] === value);
    });
    assert.deepEqual(await page("return window.__shown;"), [], `${name}: the status line`);
    assert.deepEqual(await media(), still, `${name}: the player`);
  }
  await click("#study-goal-close");
});

// The period tabs take Left and Right, the closed picker's button Down and
// Up; the window's key handler would also seek, step the sentences and start
// playback with them.
test("arrows taken by the goal panel's period tabs and picker button act there only, not on the sentences or playback", async () => {
  await openAudio(talk);
  await waitFor("the transcript", () => page("return document.querySelector('#sentence-next').disabled === false;"));
  if (await page("return document.querySelector('#audio-goal-panel').hidden;")) await click("#audio-goal-button");
  await waitFor("the goal panel", () => page("return !document.querySelector('#audio-goal-panel').hidden;"));
  const player = () => page(`const v = document.querySelector('#video');
    return { time: v.currentTime, paused: v.paused,
      sentence: [...document.querySelectorAll('#audio-transcript-list .audio-transcript-line')].findIndex((line) => line.classList.contains('is-active')) };`);
  const panel = () => page(`return { period: document.querySelector('.study-goal-tab[aria-selected="true"]')?.dataset.period ?? null,
    listOpen: !document.querySelector('#study-goal-picker-list').hidden };`);
  await markStatus();
  // [the control with the focus, the period shown before, key, name, what the panel shows after it]
  const rows = [
    ['.study-goal-tab[data-period="day"]', "day", "\uE014", "ArrowRight on 日", { period: "week", listOpen: false }],
    ['.study-goal-tab[data-period="week"]', "week", "\uE012", "ArrowLeft on 週", { period: "day", listOpen: false }],
    ["#study-goal-picker-button", "day", "\uE015", "ArrowDown on the closed picker", { period: "day", listOpen: true }],
    ["#study-goal-picker-button", "day", "\uE013", "ArrowUp on the closed picker", { period: "day", listOpen: true }],
  ];
  for (const [control, period, key, name, expected] of rows) {
    // Paused within the second sentence, so that every step or seek shows.
    await page("const v = document.querySelector('#video'); v.pause(); v.currentTime = args[0]; return true;", [SLOT + 1]);
    await waitFor("the second sentence", async () => (await player()).sentence === 1);
    const still = await player();
    await page(`document.querySelector('.study-goal-tab[data-period="' + args[1] + '"]').click();
      const list = document.querySelector('#study-goal-picker-list');
      if (!list.hidden) document.querySelector('#study-goal-picker-button').click();
      document.querySelector(args[0]).focus();
      return true;`, [control, period]);
    assert.deepEqual(await panel(), { period, listOpen: false }, `${name}: the panel before`);
    await pressKey(key);
    // The control's own change comes in the same key event as the window's
    // handler, so once it shows, the player has had the key too.
    await waitFor(`the panel after ${name}`, async () => {
      const now = await panel();
      return now.period === expected.period && now.listOpen === expected.listOpen;
    });
    assert.deepEqual(await page("return window.__shown;"), [], `${name}: the status line`);
    assert.deepEqual(await player(), still, `${name}: the sentence and playback`);
  }
  await page("const list = document.querySelector('#study-goal-picker-list'); if (!list.hidden) document.querySelector('#study-goal-picker-button').click(); return true;");
  await click("#study-goal-close");
});
