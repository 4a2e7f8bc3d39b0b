import assert from "node:assert/strict";
import { test } from "node:test";
import { fillPlaceholders, lookupText } from "../../web/src/i18n/i18n.js";
import { mainPageTexts } from "../../web/src/main/texts.js";
import { ffmpegProgressStatus, playableProgressText } from "../../web/src/main/progress-texts.js";
import { controlStates, defaultControlFacts } from "../../web/src/main/control-rules.js";
import { samePath } from "../../web/src/main/media-kinds.js";

const english = (key, ...args) => fillPlaceholders(lookupText(key, "en", mainPageTexts), args);
const japanese = (key, ...args) => fillPlaceholders(lookupText(key, "ja", mainPageTexts), args);
const MIB = 1048576;

test("conversion progress shows the floored percent, or only the ellipsis when unknown", () => {
  const cases = [
    [{ mode: "encode", percent: 42.7 }, english, "Converting to a playable format (re-encoding the picture takes a while)… 42%"],
    [{ mode: "remux", percent: -1 }, english, "Converting to a playable format…"],
    [{ mode: "audio", percent: 0 }, japanese, "再生できる形式に変換しています… 0%"],
    [{ mode: "encode", percent: null }, japanese, "再生できる形式に変換しています（映像を変換するため時間がかかります）…"],
  ];
  for (const [progress, translate, expected] of cases) {
    assert.equal(playableProgressText(progress, translate), expected);
  }
});

test("ffmpeg download progress rounds to MiB and drops the total when it is unknown", () => {
  const cases = [
    [{ phase: "download", downloadedBytes: 12.6 * MIB, totalBytes: 80.2 * MIB }, "Downloading FFmpeg… 13 / 80 MB", undefined, false],
    [{ phase: "download", downloadedBytes: 12.6 * MIB, totalBytes: 0 }, "Downloading FFmpeg… 13 MB", undefined, false],
    [{ phase: "download", downloadedBytes: 12.6 * MIB, totalBytes: null }, "Downloading FFmpeg… 13 MB", undefined, false],
    [{ phase: "download", downloadedBytes: null, totalBytes: 5 * MIB }, "Downloading FFmpeg… 0 / 5 MB", undefined, false],
    [{ phase: "unpack" }, "Unpacking FFmpeg…", undefined, false],
    [{ phase: "done" }, "FFmpeg is ready", 2200, true],
    [{ phase: "error" }, "Couldn't download FFmpeg", 5000, true],
  ];
  for (const [progress, text, clearAfter, final] of cases) {
    assert.deepEqual(ffmpegProgressStatus(progress, english), { text, clearAfter, final });
  }
});

function facts(overrides) {
  return { ...defaultControlFacts(), ...overrides };
}

const readyVideo = { ready: true, open: true, inShell: true, currentPath: "/v/a.mp4" };
const readyAudio = {
  ready: true,
  open: true,
  audio: true,
  inShell: true,
  currentPath: "/m/b.mp3",
  audioList: ["/m/a.mp3", "/m/b.mp3"],
};

test("toolbar actions are disabled by the open file and the running jobs", () => {
  const cases = [
    ["nothing open", facts({}), { fullscreen: true, memo: true, trim: true, "prev-track": true, screenshot: true }],
    ["video ready in the shell", facts(readyVideo), { fullscreen: false, trim: false, upscale: false, transcript: false, screenshot: false, memo: true, "prev-track": true }],
    ["video outside the shell", facts({ ...readyVideo, inShell: false, currentPath: null }), { trim: true, upscale: true, transcript: true, screenshot: false, "image-search": false }],
    ["audio in its folder list", facts(readyAudio), { memo: false, "prev-track": false, "next-track": false, shuffle: false, trim: true, screenshot: true }],
    ["audio alone in its list", facts({ ...readyAudio, audioList: ["/m/b.mp3"] }), { "prev-track": false, shuffle: true }],
    ["audio not in its list", facts({ ...readyAudio, audioList: ["/m/a.mp3"] }), { "prev-track": true, shuffle: true }],
    ["audio listed only in another letter case", facts({ ...readyAudio, audioList: ["/m/a.mp3", "/m/B.mp3"] }), { "prev-track": true, shuffle: true }],
    ["image", facts({ ...readyVideo, image: true, currentPath: "/p/a.png" }), { fullscreen: true, transcript: true, screenshot: true }],
    ["trim export running", facts({ ...readyVideo, trimExporting: true }), { trim: true }],
    ["image search active", facts({ ...readyVideo, imageSearchActive: true }), { "image-search": true, screenshot: true }],
    ["transcription running", facts({ ...readyVideo, transcriptionRunning: true }), { upscale: true, transcript: false }],
    ["transcription dialog open", facts({ ...readyVideo, transcriptionDialogOpen: true }), { transcript: true }],
    ["upscale running", facts({ ...readyVideo, upscaleRunning: true }), { upscale: true, transcript: true }],
    ["not ready", facts({ ...readyVideo, ready: false }), { fullscreen: false, screenshot: true, trim: true }],
  ];
  for (const [name, given, expected] of cases) {
    const { disabledActions } = controlStates(given, samePath);
    for (const [action, disabled] of Object.entries(expected)) {
      assert.equal(disabledActions[action], disabled, `${name}: ${action}`);
    }
  }
});

test("the edit mode enables every toolbar button but not the transcription start", () => {
  const states = controlStates(facts({ toolbarEditing: true }), samePath);
  assert.equal(states.disabledActions, null);
  assert.equal(states.transcriptRunDisabled, true);
});

test("the transcription start ignores the image condition and the image steps need a list", () => {
  const image = facts({ ...readyVideo, image: true, currentPath: "/p/a.png" });
  assert.equal(controlStates(image, samePath).transcriptRunDisabled, false);
  assert.equal(controlStates(image, samePath).imageStepEnabled, false);
  assert.equal(controlStates({ ...image, imageListCanStep: true }, samePath).imageStepEnabled, true);
  assert.equal(controlStates({ ...image, imageListCanStep: true, inShell: false }, samePath).imageStepEnabled, false);
});
