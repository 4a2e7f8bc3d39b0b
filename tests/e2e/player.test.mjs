// The player controls in the real application: play, pause and the rate,
// reverse play to the start, an A-B loop that wraps, markers, the eight-row
// seek bar with its waveform, the resume of a reopened video, a custom
// shortcut and a toolbar layout that survive a reload, the transcript key and
// the keys under the transcription dialog, the memo's time stamp during
// reverse play, the settings dialog, and a full local storage reported
// instead of losing saves silently.
// Clicks, keys and drags go through WebDriver's input actions.
import assert from "node:assert/strict";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { I18N_MODULE, startApp } from "./lib/harness.mjs";
import { ffmpeg } from "./lib/fixtures.mjs";
import { pointerTools } from "./lib/pointer.mjs";
import { waitFor } from "./lib/processes.mjs";

let folder;
let clip;
let song;
let app;

before(async () => {
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-player-"));
  clip = path.join(folder, "lesson clip.mp4");
  song = path.join(folder, "dialogue.mp3");
  ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x180:rate=25", "-f", "lavfi", "-i", "sine=frequency=440",
    "-t", "20", "-c:v", "libx264", "-g", "10", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", clip);
  // Loud and quiet stretches, so that the waveform has a shape.
  ffmpeg("-f", "lavfi", "-i", "sine=frequency=330:duration=40", "-af",
    "volume='0.1+0.9*abs(sin(t/2))':eval=frame", "-c:a", "libmp3lame", song);
  app = await startApp();
});

after(async () => {
  await app?.stop();
  if (folder) await rm(folder, { recursive: true, force: true });
});

async function page(script, args = [], timeoutMs) {
  const answer = await app.evaluate(script, args, timeoutMs);
  if ("error" in answer) throw new Error(answer.error);
  return answer.value;
}

function sendEvent(event, payload) {
  return page(
    `const [module, event, payload] = args;
     const core = await import(module);
     await core.emitTo(window.__ardevoShell.webviewLabel, event, payload);
     return true;`,
    [I18N_MODULE, event, payload],
  );
}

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

// --- input through WebDriver -------------------------------------------------

const { perform: performActions, click, drag } = pointerTools(() => app, page);

async function pressKey(key) {
  await performActions([{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: key }, { type: "keyUp", value: key }] }]);
}

// --- page state ----------------------------------------------------------------

const media = () =>
  page(`const v = document.querySelector('#video');
        return { time: v.currentTime, paused: v.paused, rate: v.playbackRate, ready: v.readyState, duration: v.duration };`);

const statusText = () => page("return document.querySelector('#status').textContent;");

// Starts a fresh record of the status line: every message it shows from now
// on, with the element's position at that moment. A brief message clears
// itself after 2.2 s and a newer one replaces it, so a poll on a busy machine
// can miss it or still see the one before; the record keeps them all.
function markStatus() {
  return page(`
    if (!window.__statusShown) {
      const status = document.querySelector('#status');
      const video = document.querySelector('#video');
      window.__statusShown = [];
      new MutationObserver((records) => {
        for (const record of records) {
          const text = [...record.addedNodes].map((node) => node.textContent).join('');
          if (text !== '') window.__statusShown.push({ text, time: video.currentTime });
        }
      }).observe(status, { childList: true, characterData: true, subtree: true });
    }
    window.__statusShown.length = 0;
    return true;`);
}

const statusShown = () => page("return window.__statusShown;");

// Waits until the status line has shown `text` since the mark; answers that
// message with the element's position when it appeared.
async function waitForStatus(text, timeoutMs = 15_000) {
  let shown;
  try {
    await waitFor(`the status "${text}"`, async () => {
      shown = (await statusShown()).find((message) => message.text === text);
      return shown !== undefined;
    }, timeoutMs);
  } catch (error) {
    error.message += `; shown instead: ${JSON.stringify(await statusShown())}`;
    throw error;
  }
  return shown;
}

// The message the status line showed last since the mark ("" for none).
async function lastStatus() {
  return (await statusShown()).at(-1)?.text ?? "";
}

// Seeks the element directly and waits until the seek has landed.
function seekElement(seconds) {
  return page(
    `const v = document.querySelector('#video');
     await new Promise((resolve) => { v.addEventListener('seeked', resolve, { once: true }); v.currentTime = args[0]; });
     return v.currentTime;`,
    [seconds],
  );
}

function pauseElement() {
  return page("document.querySelector('#video').pause(); document.activeElement?.blur(); return true;");
}

// Opens a file and waits until the page has taken in its metadata: the resume
// of the file's last position has then been applied or is known not to come,
// so it cannot undo a seek the test makes next. The element's ready state
// rises before its loadedmetadata event reaches the page, and the page takes
// in a video's metadata only once the picture has a size, which a resize
// event may bring after loadedmetadata.
async function openAndWait(file, name) {
  await page(`const video = document.querySelector('#video');
    const ofFile = () => decodeURIComponent(video.getAttribute('src') ?? '').endsWith(args[0]);
    const sized = () => video.videoWidth > 0 || document.body.classList.contains('is-audio-only');
    let loaded = false;
    const check = () => {
      if (!loaded || !sized()) return;
      window.__metadataTakenIn = true;
      video.removeEventListener('loadedmetadata', onMetadata);
      video.removeEventListener('resize', check);
    };
    const onMetadata = () => {
      loaded = ofFile();
      check();
    };
    window.__metadataTakenIn = false;
    video.addEventListener('loadedmetadata', onMetadata);
    video.addEventListener('resize', check);
    return true;`, [file]);
  await sendEvent("open-files", [file]);
  await waitFor(`${name} ready`, async () =>
    page(`return document.querySelector('#filename').textContent === args[0] && document.querySelector('#video').readyState >= 1
            && window.__metadataTakenIn;`, [name]),
  20_000);
}

const japanese = () => page("localStorage.setItem('videoplayer.uiLanguage.v1', 'ja'); return true;");

test("play, pause and a rate change", async () => {
  await japanese();
  await reloadPage();
  await openAndWait(clip, "lesson clip.mp4");
  await waitFor("playback", async () => (await media()).time > 0.3, 20_000);

  await click("#play-button");
  await waitFor("the pause", async () => (await media()).paused);
  assert.deepEqual(
    await page("const b = document.querySelector('#play-button'); return [b.getAttribute('aria-label'), b.classList.contains('is-playing')];"),
    ["再生", false],
  );
  await click("#play-button");
  await waitFor("playing again", async () => !(await media()).paused);
  assert.equal(await page("return document.querySelector('#play-button').getAttribute('aria-label');"), "一時停止");

  // The 2× button waits in the pool at first; its action is the same from anywhere.
  await page("document.querySelector('#speed-2-button').click(); return true;");
  assert.equal((await media()).rate, 2);
  assert.equal(await page("return document.querySelector('#speed-2-button').classList.contains('is-active');"), true);
  await page("document.querySelector('#speed-2-button').click(); return true;");
  assert.equal((await media()).rate, 1);
  assert.equal(await page("return document.querySelector('.speed.is-active') === null;"), true);
  await app.screenshot("player-video-playing");
});

test("the mute button and the M key mute and give back the volume", async () => {
  await click("#mute-button");
  assert.deepEqual(
    await page("const v = document.querySelector('#video'), b = document.querySelector('#mute-button'); return [v.muted, b.getAttribute('aria-label'), document.querySelector('#volume').value];"),
    [true, "ミュート解除", "0"],
  );
  await page("document.activeElement?.blur(); return true;");
  await pressKey("m");
  assert.deepEqual(
    await page("const v = document.querySelector('#video'); return [v.muted, v.volume, document.querySelector('#volume').value];"),
    [false, 1, "100"],
  );
});

test("reverse play runs back to the start and stops there", async () => {
  await pauseElement();
  await seekElement(1.2);
  await markStatus();
  await page("document.querySelector('#reverse-button').click(); return true;");
  assert.equal(await page("return document.querySelector('#reverse-button').getAttribute('aria-pressed');"), "true");
  await waitForStatus("先頭まで戻りました", 10_000);
  const state = await media();
  assert.equal(state.time, 0);
  assert.equal(state.paused, true);
  assert.equal(await page("return document.querySelector('#reverse-button').getAttribute('aria-pressed');"), "false");
});

test("an A-B loop set with the A key wraps back to A", async () => {
  await pauseElement();
  await seekElement(2.04);
  await markStatus();
  await pressKey("a");
  assert.match(await lastStatus(), /^ループ始点 A を設定（0:02）/);
  await seekElement(3.5);
  await markStatus();
  await pressKey("a");
  assert.equal(await lastStatus(), "一部ループを開始（0:02 〜 0:03）");
  assert.equal(await page("return document.querySelectorAll('#markers .loop-pin').length;"), 2);
  assert.equal(await page("return document.querySelector('#loop-range').hidden;"), false);

  await page("document.querySelector('#video').play(); return true;");
  await waitFor("the loop end", async () => (await media()).time > 3.2, 10_000);
  await waitFor("the wrap to A", async () => {
    const { time } = await media();
    return time >= 2.0 && time < 2.8;
  }, 10_000);

  await markStatus();
  await pressKey("a");
  assert.equal(await lastStatus(), "一部ループを解除しました");
  assert.equal(await page("return document.querySelectorAll('#markers .loop-pin').length;"), 0);
});

test("a marker set with B shows as a chip that jumps back to it", async () => {
  await pauseElement();
  await seekElement(5.04);
  await markStatus();
  await pressKey("b");
  assert.equal(await lastStatus(), "目印を付けました（0:05）");
  assert.equal(await page("return document.querySelectorAll('#markers .marker-pin').length;"), 1);
  assert.equal(await page("return document.querySelector('#marker-list .marker-chip').firstChild.textContent;"), "0:05");
  const stored = JSON.parse(await page("return localStorage.getItem('videoplayer.markers.v1');"));
  assert.deepEqual(stored[clip], [5]);

  await seekElement(12);
  await click("#marker-list .marker-chip");
  await waitFor("the jump", async () => Math.abs((await media()).time - 5) < 0.05);
});

test("a reopened video resumes where it stopped", async () => {
  await pauseElement();
  await seekElement(8.5);
  await page("document.querySelector('#video').play(); return true;");
  await waitFor("the clip playing on", async () => (await media()).time > 8.7);
  await pauseElement();
  const left = (await media()).time;
  await openAndWait(song, "dialogue.mp3");
  const positions = JSON.parse(await page("return localStorage.getItem('videoplayer.videoPosition.v1');"));
  assert.ok(Math.abs(positions[clip.toLowerCase()] - left) < 0.01, JSON.stringify(positions));

  await markStatus();
  await sendEvent("open-files", [clip]);
  // The position when the message appeared: the clip plays on from there.
  const resumed = await waitForStatus("前回の位置から再生します", 20_000);
  assert.equal(await page("return document.querySelector('#filename').textContent;"), "lesson clip.mp4");
  assert.ok(Math.abs(resumed.time - left) < 1, `resumed at ${resumed.time}, left at ${left}`);
});

test("an audio file seeks on eight rows drawn over its waveform", async () => {
  await markStatus();
  await openAndWait(song, "dialogue.mp3");
  await waitForStatus("波形を表示しました", 30_000);
  await pauseElement();
  const rows = await page(`return {
    seekClass: document.body.classList.contains('is-audio-seek'),
    single: document.querySelector('#seek-single-row').hidden,
    labels: [...document.querySelectorAll('.seek-multi-row-time')].map((l) => l.textContent),
    inked: [...document.querySelectorAll('.seek-multi-wave canvas')].map((c) => {
      const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let ink = 0;
      for (let i = 3; i < data.length; i += 4) ink += data[i] > 0 ? 1 : 0;
      return ink / (c.width * c.height);
    }),
  };`);
  assert.equal(rows.seekClass, true);
  assert.equal(rows.single, true);
  assert.deepEqual(rows.labels, ["0:00", "0:05", "0:10", "0:15", "0:20", "0:25", "0:30", "0:35"]);
  assert.ok(rows.inked.every((share) => share > 0.05), `waveform ink per row: ${rows.inked}`);

  await click('.seek-multi-track[data-row="3"]');
  const { time } = await media();
  assert.ok(Math.abs(time - 17.5) < 0.3, `row 3's middle is 17.5 s, got ${time}`);
  await app.screenshot("player-audio-rows");
});

test("a reopened audio file gets back its position, rate and A-B loop", async () => {
  await pauseElement();
  await page("document.querySelector('#speed-075-button').click(); return true;");
  await seekElement(10);
  await pressKey("a");
  await seekElement(14);
  await pressKey("a");
  await seekElement(12);
  await page("document.querySelector('#video').play(); return true;");
  await waitFor("the song playing on", async () => (await media()).time > 12.15);
  await pauseElement();
  const left = (await media()).time;
  const sessions = JSON.parse(await page("return localStorage.getItem('videoplayer.audioSession.v1');"));
  assert.deepEqual(
    { ...sessions[song.toLowerCase()], time: 0 },
    { time: 0, rate: 0.75, loopStart: 10, loopEnd: 14, duration: sessions[song.toLowerCase()].duration, finished: false },
  );

  // Opening another file keeps the loop in the record.
  await openAndWait(clip, "lesson clip.mp4");
  // The clip's own resume message may still show: only a message after the
  // song's open counts.
  await markStatus();
  await sendEvent("open-files", [song]);
  const resumed = await waitForStatus("前回の位置から再生します", 20_000);
  assert.equal(await page("return document.querySelector('#filename').textContent;"), "dialogue.mp3");
  const state = await media();
  assert.equal(state.rate, 0.75);
  assert.ok(Math.abs(resumed.time - left) < 1, `resumed at ${resumed.time}, left at ${left}`);
  assert.equal(await page("return document.querySelector('#loop-ab-button').classList.contains('is-active');"), true);
  assert.equal(await page("return document.querySelector('#speed-075-button').classList.contains('is-active');"), true);
  assert.equal(await page("return document.querySelectorAll('.seek-multi-markers .loop-pin').length;"), 2);
  await pressKey("a");
  await page("document.querySelector('#speed-075-button').click(); return true;");
});

test("a custom shortcut works after a reload", async () => {
  await click("#controls-chrome-button");
  await click('.audio-shortcut-key[data-action="play"]');
  assert.equal(await page("return document.querySelector('.audio-shortcut-key.is-capturing')?.textContent;"), "キーを押してください");
  await pressKey("k");
  assert.equal(await page(`return document.querySelector('.audio-shortcut-key[data-action="play"]').textContent;`), "K");
  await app.screenshot("player-shortcut-menu");
  await pressKey("\uE00C"); // Escape closes the menu
  assert.equal(await page("return document.querySelector('#controls-chrome-overlay').hidden;"), true);

  await reloadPage();
  await openAndWait(clip, "lesson clip.mp4");
  await pauseElement();
  await pressKey("k");
  await waitFor("play by K", async () => !(await media()).paused);
  await pressKey("k");
  await waitFor("pause by K", async () => (await media()).paused);
  assert.equal(
    await page(`return document.querySelector('[data-toolbar-id="forward-10"]').title;`),
    "10秒進む",
    "actions without a key keep their plain title",
  );
});

test("the transcript key opens the transcription dialog in study mode too, and the dialog holds the player's keys", async () => {
  await openAndWait(clip, "lesson clip.mp4");
  await pauseElement();
  assert.equal(await page("return document.querySelector('input[name=\"audio-listen-mode\"]:checked').value;"), "study");
  const studyPanelShown = () => page("return !document.querySelector('#video-study-panel').hidden;");
  const studyPanelBefore = await studyPanelShown();
  await click("#controls-chrome-button");
  // The transcript's row is the list's last.
  await page(`document.querySelector('.audio-shortcut-key[data-action="transcript"]').scrollIntoView({ block: "center" }); return true;`);
  await click('.audio-shortcut-key[data-action="transcript"]');
  await pressKey("j");
  await pressKey("\uE00C"); // Escape closes the menu
  await page("document.activeElement?.blur(); return true;");
  await pressKey("j");
  await waitFor("the transcription dialog", () => page("return !document.querySelector('#transcript-overlay').hidden;"));
  assert.equal(await studyPanelShown(), studyPanelBefore, "the key leaves the video's study panel alone");

  // Under the dialog, K (play, assigned above), M and the left arrow do nothing.
  const position = await seekElement(5);
  await page("document.activeElement?.blur(); return true;");
  for (const key of ["k", "m", "\uE012"]) await pressKey(key);
  await pressKey("\uE00C");
  await waitFor("the dialog closed", () => page("return document.querySelector('#transcript-overlay').hidden;"));
  const state = await page("const v = document.querySelector('#video'); return { paused: v.paused, muted: v.muted, time: v.currentTime };");
  assert.deepEqual(state, { paused: true, muted: false, time: position });
  await pressKey("m");
  assert.equal(await page("return document.querySelector('#video').muted;"), true, "M reaches the player once the dialog is closed");
  await pressKey("m");
});

test("the memo's time stamp stops reverse play", async () => {
  await openAndWait(song, "dialogue.mp3");
  await pauseElement();
  await seekElement(20);
  await page("document.querySelector('#reverse-button').click(); return true;");
  await waitFor("reverse play under way", async () => (await media()).time < 19.5);
  const stamped = await page(`document.querySelector('#audio-memo-stamp').click();
    const video = document.querySelector('#video');
    // The last step's seek may still be pending: until it lands the element
    // answers the step's target as set, then the position it landed on, which
    // can differ in the last bits. The position is taken once it has landed.
    while (video.seeking) await new Promise((resolve) => video.addEventListener('seeked', resolve, { once: true }));
    const at = video.currentTime;
    // Reverse play moves the element on animation frames: two of them pass.
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    return { pressed: document.querySelector('#reverse-button').getAttribute('aria-pressed'), moved: video.currentTime !== at,
             paused: video.paused, memo: document.querySelector('#audio-memo-input').value };`);
  assert.deepEqual({ ...stamped, memo: /\[0:1\d\] $/.test(stamped.memo) }, { pressed: "false", moved: false, paused: true, memo: true }, stamped.memo);
});

test("the toolbar edit mode moves a pooled button into the dock and it stays after a reload", async () => {
  await click("#toolbar-edit-button");
  assert.equal(await page("return document.body.classList.contains('is-toolbar-editing') && !document.querySelector('#toolbar-pool').hidden;"), true);
  const emptySlot = await page("return document.querySelector('#toolbar-dock .toolbar-slot.is-empty') !== null;");
  assert.ok(emptySlot, "the dock has room for another button");
  await drag("#speed-075-button", "#toolbar-dock .toolbar-slot.is-empty");
  await waitFor("the moved button", () =>
    page("return document.querySelector('#toolbar-dock .toolbar-slot.is-filled #speed-075-button') !== null;"));
  await app.screenshot("player-toolbar-editing");
  await markStatus();
  await click("#toolbar-edit-button");
  assert.equal(await lastStatus(), "ボタン配置を保存しました");

  await reloadPage();
  const docked = await page("return [...document.querySelector('#toolbar-dock').children].map((b) => b.dataset.toolbarId);");
  assert.ok(docked.includes("speed-075"), docked.join(", "));
  assert.ok(!(await page("return [...document.querySelector('#toolbar-pool-list').children].some((b) => b.id === 'speed-075-button');")));
});

test("the settings dialog changes the theme and the language", async () => {
  // The reload left nothing open: the file list with its settings button shows.
  assert.equal(await page("return document.querySelector('#empty').hidden;"), false);
  const settingsButtonTexts = () =>
    page("const b = document.querySelector('#settings-button'); return [b.getAttribute('aria-label'), b.title];");
  assert.deepEqual(await settingsButtonTexts(), ["メニュー", "メニュー"]);
  await click("#settings-button");
  assert.equal(await page("return document.querySelector('#settings-overlay').hidden;"), false);
  assert.equal(await page("return document.querySelector('#settings-button').getAttribute('aria-pressed');"), "true");

  await click('input[name="app-theme"][value="light"]');
  assert.equal(await page("return document.documentElement.dataset.theme;"), "light");
  assert.equal(JSON.parse(await page("return localStorage.getItem('videoplayer.appearance.v2');")).theme, "light");
  await app.screenshot("player-settings-light");

  await page("window.__beforeReload = true; return true;");
  await click('input[name="ui-language"][value="en"]');
  await waitFor("the reloaded page in English", async () => {
    try {
      const state = await app.evaluate("return !window.__beforeReload && document.documentElement.lang;");
      return state.value === "en";
    } catch {
      return false;
    }
  });
  assert.equal(await page("return document.documentElement.dataset.theme;"), "light");
  assert.deepEqual(await settingsButtonTexts(), ["Menu", "Menu"]);
  await click("#settings-button");
  assert.equal(await page("return document.querySelector('#settings-title').textContent;"), "Settings");
  await pressKey("\uE00C");
  assert.equal(await page("return document.querySelector('#settings-overlay').hidden;"), true);
});

test("the YouTube launcher opens the study window that the control command drives", async () => {
  await openAndWait(clip, "lesson clip.mp4");
  await click("#media-back");
  await waitFor("the file list", () => page("return !document.querySelector('#empty').hidden;"));
  await markStatus();
  assert.deepEqual(await app.call("youtube_study_control", { command: { type: "clearLoop" } }),
    { error: "YouTube isn't open" });
  await click("#youtube-study-button");
  // The study window's player is what the control command drives.
  await waitFor("the YouTube study window", async () =>
    "value" in (await app.call("youtube_study_control", { command: { type: "clearLoop" } })));
});

test("a full local storage is reported instead of losing saves silently", async () => {
  await openAndWait(clip, "lesson clip.mp4");
  await pauseElement();
  await seekElement(14);
  // Fills the storage to its last character, in ever smaller pieces. The
  // storage counts keys too, so the few characters too few for one more key
  // are filled by lengthening the last piece one character at a time; what
  // is left over then depends on nothing the page stored before.
  await page(`
    let index = 0;
    let last = null;
    for (const size of [262144, 16384, 1024, 64, 4, 1]) {
      const piece = 'x'.repeat(size);
      try {
        for (;;) {
          const key = 'e2e-filler-' + index++;
          localStorage.setItem(key, piece);
          last = key;
        }
      } catch {}
    }
    let value = localStorage.getItem(last);
    try {
      for (;;) {
        localStorage.setItem(last, value + 'x');
        value += 'x';
      }
    } catch {}
    return true;`);
  await pressKey("b");
  assert.equal(await statusText(), "Couldn't save settings or the playback position because the page's storage is full");
  await page("for (const key of Object.keys(localStorage)) if (key.startsWith('e2e-filler-')) localStorage.removeItem(key); return true;");
  await markStatus();
  await pressKey("b");
  assert.match(await lastStatus(), /^Marker (added|removed)/);
});
