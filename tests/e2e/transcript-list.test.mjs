// The transcript list in the real application: X.srt beside a video is read
// on open and listed in the video study panel, the list and the captions
// follow playback, X.srt and the memo of an audio file both appear, blanks
// made by a click or a drag survive a reload, and a transcript of 4,000
// lines makes only the rows near the view.
import assert from "node:assert/strict";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { startApp } from "./lib/harness.mjs";
import { ffmpeg } from "./lib/fixtures.mjs";
import { imagePageTools } from "./lib/image-tools-page.mjs";
import { pointerTools } from "./lib/pointer.mjs";
import { waitFor } from "./lib/processes.mjs";

let folder;
let clip;
let song;
let film;
let app;
const { page, open, openVideo } = imagePageTools(() => app);

const srtTime = (s) => {
  const ms = Math.round(s * 1000);
  const two = (n) => String(n).padStart(2, "0");
  return `${two(Math.floor(ms / 3600000))}:${two(Math.floor(ms / 60000) % 60)}:${two(Math.floor(ms / 1000) % 60)},${String(ms % 1000).padStart(3, "0")}`;
};
const srt = (cues) => cues.map(([start, end, ...lines], i) => `${i + 1}\r\n${srtTime(start)} --> ${srtTime(end)}\r\n${lines.join("\r\n")}\r\n`).join("\r\n");

before(async () => {
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-transcript-"));
  clip = path.join(folder, "lesson.mp4");
  song = path.join(folder, "talk.mp3");
  film = path.join(folder, "film.mp4");
  ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x180:rate=25", "-f", "lavfi", "-i", "sine=frequency=440",
    "-t", "12", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", clip);
  ffmpeg("-f", "lavfi", "-i", "sine=frequency=330:duration=12", "-c:a", "libmp3lame", song);
  ffmpeg("-f", "lavfi", "-i", "testsrc=size=160x90:rate=5", "-t", "4", "-c:v", "libx264", "-pix_fmt", "yuv420p", film);
  await writeFile(path.join(folder, "lesson.srt"), `\uFEFF${srt([
    [0, 3, "Good morning, everyone."],
    [3, 6, "Let's <i>begin</i> the lesson.", "授業を始めましょう。"],
    [6, 9, "Open your books to page ten."],
    [9, 11.5, "Thank you."],
  ])}`);
  await writeFile(path.join(folder, "talk.srt"), srt([[0, 4, "I don't know the answer."], [4, 8, "Neither do I."]]));
  await writeFile(path.join(folder, "talk.txt"), "my memo\n");
  // About three hours of lines, 2.7 s each; the film itself is short.
  await writeFile(path.join(folder, "film.srt"), srt(Array.from({ length: 4000 }, (_, i) => [i * 2.7, i * 2.7 + 2.5, `Line number ${i} of the long film.`])));
  app = await startApp();
  await page("localStorage.setItem('videoplayer.uiLanguage.v1', 'ja'); localStorage.setItem('videoplayer.audioListenMode.v1', 'study'); return true;");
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

const lines = () => page("return [...document.querySelectorAll('#audio-transcript-list .audio-transcript-line')].map((b) => b.textContent);");
const activeLine = () => page("return document.querySelector('.audio-transcript-line.is-active')?.dataset.index ?? null;");
const caption = () => page(`const o = document.querySelector('#caption-overlay');
  return { shown: !o.hidden, text: document.querySelector('#caption-text').textContent, ja: document.querySelector('#caption-ja').textContent };`);

function seek(seconds) {
  return page(
    `const v = document.querySelector('#video');
     await new Promise((resolve) => { v.addEventListener('seeked', resolve, { once: true }); v.currentTime = args[0]; });
     return true;`,
    [seconds],
  );
}

const { perform, hover, click, drag } = pointerTools(() => app, page);

async function openVideoWithPanel(file) {
  await openVideo(file);
  await waitFor("the transcript read", async () => (await page("return document.querySelector('#caption-overlay') !== null && window.__ardevoShell !== undefined;")));
  if (!(await page("return document.querySelector('#stage').classList.contains('has-video-study');"))) {
    await page("document.querySelector('#transcript-button').click(); return true;");
  }
  await waitFor("the study panel", () => page("return document.querySelector('#stage').classList.contains('has-video-study');"));
}

test("X.srt beside a video is listed in the study panel and followed with captions", async () => {
  await reloadPage();
  await openVideoWithPanel(clip);
  await waitFor("the listed sentences", async () => (await lines()).length === 4);
  assert.deepEqual(await lines(), [
    "0:00Good morning, everyone.",
    "0:03Let's begin the lesson.授業を始めましょう。",
    "0:06Open your books to page ten.",
    "0:09Thank you.",
  ]);
  assert.equal(await page("return document.querySelector('#transcript-button').classList.contains('is-active');"), true);
  assert.equal(await page("return document.querySelector('#video-study-panel #audio-transcript') !== null;"), true);

  await seek(4);
  await waitFor("the second line active", async () => (await activeLine()) === "1");
  assert.deepEqual(await caption(), { shown: true, text: "Let's begin the lesson.", ja: "授業を始めましょう。" });
  await seek(11.8);
  await waitFor("no line active", async () => (await activeLine()) === null);
  assert.equal((await caption()).shown, false);

  // A click on a line's time plays from that sentence.
  await page("document.querySelector('#video').pause(); return true;");
  await click('.audio-transcript-line[data-index="2"] .audio-transcript-time');
  await waitFor("playing from the third sentence", () =>
    page("const v = document.querySelector('#video'); return !v.paused && v.currentTime >= 6 && v.currentTime < 9;"));
  await waitFor("the third line active", async () => (await activeLine()) === "2");
  await page("document.querySelector('#video').pause(); return true;");
  await seek(4);
  await app.screenshot("transcript-video-panel-captions");

  // A status message at the bottom of the stage is laid over the caption,
  // which keeps its place above the stage's bottom (the edit mode's pool
  // makes the stage itself shorter).
  const captionBox = () => page(`const r = document.querySelector('#caption-overlay').getBoundingClientRect();
      return [r.left, document.querySelector('#stage').getBoundingClientRect().bottom - r.bottom, r.width, r.height];`);
  const captionBefore = await captionBox();
  await page("document.querySelector('#toolbar-edit-button').click(); return true;");
  await waitFor("the editing hint", () => page("return document.querySelector('#status').textContent !== '';"));
  assert.deepEqual(await captionBox(), captionBefore);
  assert.equal(await page(`const level = (s) => Number(getComputedStyle(document.querySelector(s)).zIndex);
      return level('#status') > level('#caption-overlay');`), true);
  await app.screenshot("transcript-video-caption-with-status");
  await page("document.querySelector('#toolbar-edit-button').click(); return true;");

  // Off again: the list goes back to the audio stage.
  await page("document.querySelector('#transcript-button').click(); return true;");
  assert.equal(await page("return document.querySelector('.audio-stage-body #audio-transcript') !== null && document.querySelector('#video-study-panel').hidden;"), true);
});

test("an audio file shows its memo and its X.srt together", async () => {
  await open(song);
  await waitFor("the audio transcript", async () => (await lines()).length === 2, 20_000);
  assert.equal(await page("return document.querySelector('#audio-memo-input').value;"), "my memo\n");
  assert.deepEqual(await lines(), ["0:00I don't know the answer.", "0:04Neither do I."]);
  assert.equal((await caption()).shown, false);
});

test("blanks made by a click and by a drag survive a reload and are uncovered by a click", async () => {
  await hover('.audio-transcript-line[data-index="0"]');
  await click('.audio-transcript-line[data-index="0"] .cloze-word[data-word="1"]');
  await waitFor("the blank", () => page("return document.querySelector('.audio-transcript-line[data-index=\"0\"] .cloze-blank')?.textContent === \"don't\";"));
  await hover('.audio-transcript-line[data-index="1"]');
  await drag('.audio-transcript-line[data-index="1"] .cloze-word[data-word="0"]', '.audio-transcript-line[data-index="1"] .cloze-word[data-word="2"]');
  await waitFor("the dragged blank", () => page("return document.querySelector('.audio-transcript-line[data-index=\"1\"] .cloze-blank')?.dataset.words === '0,1,2';"));
  const stored = JSON.parse(await page("return localStorage.getItem('videoplayer.transcriptBlanks.v1');"));
  assert.deepEqual(stored[song].sentences.map((s) => [s.text, s.words]), [["I don't know the answer.", [1]], ["Neither do I.", [0, 1, 2]]]);
  assert.equal(stored[song].name, "talk.mp3");

  await reloadPage();
  await open(song);
  await waitFor("the blanks again", async () =>
    (await page("return [...document.querySelectorAll('.cloze-blank')].map((b) => b.textContent);")).join("|") === "don't|Neither do I");
  assert.equal(await page("return getComputedStyle(document.querySelector('.cloze-blank')).color;"), "rgba(0, 0, 0, 0)");
  await click('.audio-transcript-line[data-index="0"] .cloze-blank');
  await waitFor("the uncovered blank", () => page("return document.querySelector('.cloze-blank').classList.contains('is-revealed');"));
  await app.screenshot("transcript-audio-blanks");
  // A second click on an uncovered blank gives the word back.
  await click('.audio-transcript-line[data-index="0"] .cloze-blank');
  await waitFor("the word back", () => page("return document.querySelector('.audio-transcript-line[data-index=\"0\"] .cloze-blank') === null;"));
  const after = JSON.parse(await page("return localStorage.getItem('videoplayer.transcriptBlanks.v1');"));
  assert.deepEqual(after[song].sentences.map((s) => s.text), ["Neither do I."]);
});

test("a transcript of 4,000 lines makes only the rows near the view and follows a seek far into it", async () => {
  await openVideoWithPanel(film);
  await waitFor("the long list", () => page("return document.querySelectorAll('.audio-transcript-chunk').length === 200;"), 20_000);
  const made = await page("return document.querySelectorAll('.audio-transcript-row').length;");
  assert.ok(made > 0 && made <= 100, `${made} rows made`);
  assert.equal(await page("return document.querySelectorAll('.cloze-word').length;"), 0);
  // The film is 4 s long: follow a time far in through the page's own update.
  await page(`const v = document.querySelector('#video');
    Object.defineProperty(v, 'currentTime', { configurable: true, get: () => 9001 });
    v.dispatchEvent(new Event('timeupdate'));
    return true;`);
  const row = String(Math.floor(9001 / 2.7));
  await waitFor("the late line active", async () => (await activeLine()) === row);
  const inView = await page(`const list = document.querySelector('#audio-transcript-list').getBoundingClientRect();
    const line = document.querySelector('.audio-transcript-line.is-active').getBoundingClientRect();
    return line.top >= list.top - 1 && line.bottom <= list.bottom + 1;`);
  assert.equal(inView, true);
  const rows = await page("return document.querySelectorAll('.audio-transcript-row').length;");
  assert.ok(rows <= 200, `${rows} rows made`);
  await page("delete document.querySelector('#video').currentTime; return true;");
});

// Playback may carry the list far from a sentence being corrected or written
// down; what was typed must still be there when the list comes back.
test("an open sentence editor and dictation panel keep their text while playback scrolls the list far away and back", async () => {
  await openVideoWithPanel(film);
  await waitFor("the long list", () => page("return document.querySelectorAll('.audio-transcript-chunk').length === 200;"), 20_000);
  const followTime = (seconds) => page(`const v = document.querySelector('#video');
    Object.defineProperty(v, 'currentTime', { configurable: true, get: () => args[0] });
    v.dispatchEvent(new Event('timeupdate'));
    return true;`, [seconds]);
  await followTime(0.5);
  await waitFor("the first line active", async () => (await activeLine()) === "0");

  const typeInto = (tool, row, inputSelector, text) => page(`
    document.querySelector(args[0]).click();
    const input = document.querySelector(args[1]);
    input.value = args[2];
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.blur();
    return document.activeElement === input;`,
  [`.audio-transcript-tool[data-row-tool="${tool}"][data-index="${row}"]`, inputSelector, text]);
  assert.equal(await typeInto("edit", 1, ".sentence-editor-input", "Line number one, corrected."), false);
  assert.equal(await typeInto("dictation", 3, ".dictation-input", "line number three"), false);
  const typed = () => page(`return {
    editor: document.querySelector('.sentence-editor-input')?.value ?? null,
    lineHidden: document.querySelector('.audio-transcript-line[data-index="1"]')?.hidden ?? null,
    dictation: document.querySelector('.dictation-panel .dictation-input')?.value ?? null };`);
  const expected = { editor: "Line number one, corrected.", lineHidden: true, dictation: "line number three" };
  assert.deepEqual(await typed(), expected);

  await followTime(9001);
  await waitFor("the late line active", async () => (await activeLine()) === String(Math.floor(9001 / 2.7)));
  // The rows around the editor's are emptied once the list has moved away.
  await waitFor("the rows near the top emptied", () => page("return document.querySelector('.audio-transcript-line[data-index=\"25\"]') === null;"));
  assert.deepEqual(await typed(), expected);

  await followTime(0.5);
  await waitFor("the first line active again", async () => (await activeLine()) === "0");
  assert.deepEqual(await typed(), expected);

  await page(`document.querySelector('.sentence-editor button:not(.is-primary)')?.click();
    document.querySelector('.audio-transcript-tool[data-row-tool="dictation"][data-index="3"]').click();
    delete document.querySelector('#video').currentTime;
    return true;`);
  await waitFor("the editor and the panel closed", () => page("return document.querySelector('.sentence-editor, .dictation-panel') === null;"));
});

test("the transcription panel opens from the sentence list's button, follows the language and closes with Escape", async () => {
  await open(song);
  await waitFor("the audio ready", () => page("return !document.querySelector('#audio-transcript-run').disabled;"), 20_000);
  assert.equal(await page("return document.querySelector('#audio-transcript-run').title;"), "この音声を文字起こしします");
  await page("localStorage.setItem('videoplayer.transcriptSpeed.v1', JSON.stringify({ cpu: 0.5 })); return true;");
  await click("#audio-transcript-run");
  await waitFor("the panel", () => page("return !document.querySelector('#transcript-overlay').hidden;"));
  assert.deepEqual(await page(`return {
      language: document.querySelector('input[name="transcript-language"]:checked').value,
      translation: document.querySelector('input[name="transcript-translate"]:checked').value,
      translateDisabled: document.querySelector('#transcript-translate-fieldset').disabled,
      estimate: document.querySelector('#transcript-estimate').textContent,
      status: document.querySelector('#transcript-status').textContent,
      runDisabled: document.querySelector('#audio-transcript-run').disabled };`), {
    language: "en",
    translation: "off",
    translateDisabled: false,
    estimate: "このPCでの目安：音声1分あたり約30秒かかります。\nこの音声（0:12）は、約6秒で終わる見込みです。",
    status: "言語を選んで開始してください",
    runDisabled: true,
  });
  // The readiness answer arrives after the panel opens and adds its notice, which moves the dialog.
  await waitFor("the readiness notice", () => page("return !document.querySelector('#transcript-ready-notice').hidden;"));
  await page("document.querySelector('input[name=\"transcript-translate\"][value=\"on\"]').checked = true; return true;");
  // The choices scroll under the dialog's fixed actions: bring the choice to the middle first.
  await page("document.querySelector('input[name=\"transcript-language\"][value=\"ko\"]').scrollIntoView({ block: 'center' }); return true;");
  await click('input[name="transcript-language"][value="ko"]');
  assert.deepEqual(await page(`return [document.querySelector('#transcript-translate-fieldset').disabled,
      document.querySelector('input[name="transcript-translate"]:checked').value];`), [true, "off"]);
  await app.screenshot("transcript-panel");
  await page("document.activeElement?.blur(); return true;");
  await perform([{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: "\uE00C" }, { type: "keyUp", value: "\uE00C" }] }]);
  await waitFor("the panel closed", () => page("return document.querySelector('#transcript-overlay').hidden && !document.querySelector('#audio-transcript-run').disabled;"));
});
