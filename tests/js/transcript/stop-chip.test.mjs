// The job chip's stop button during a transcription, with the real panel and
// chip modules on a small stand-in page and a back end the test answers: a
// refused cancel is reported in the status line and leaves the chip
// stopping; the job's next event offers the stop button again.
import assert from "node:assert/strict";
import { test } from "node:test";

// Enough of an element for the modules that run here: texts, flags, classes,
// styles and click listeners.
class StandInElement {
  constructor(selector) {
    this.selector = selector;
    this.textContent = "";
    this.hidden = false;
    this.disabled = false;
    this.title = "";
    this.style = {};
    this.classes = new Set();
    this.listeners = new Map();
    const classes = this.classes;
    this.classList = {
      add: (...names) => names.forEach((name) => classes.add(name)),
      remove: (...names) => names.forEach((name) => classes.delete(name)),
      contains: (name) => classes.has(name),
      toggle: (name, on = !classes.has(name)) => (on ? classes.add(name) : classes.delete(name), on),
    };
  }

  addEventListener(type, listener) {
    if (!this.listeners.has(type)) this.listeners.set(type, []);
    this.listeners.get(type).push(listener);
  }

  click() {
    if (this.disabled) return;
    for (const listener of this.listeners.get("click") ?? []) listener({ type: "click", target: this, preventDefault() {} });
  }

  querySelectorAll() {
    return [];
  }
}

const elements = new Map();
const element = (selector) => {
  if (!elements.has(selector)) elements.set(selector, new StandInElement(selector));
  return elements.get(selector);
};
globalThis.document = {
  body: element("body"),
  querySelector: element,
  querySelectorAll: () => [],
  addEventListener() {},
};
const stored = new Map([["videoplayer.uiLanguage.v1", "ja"]]);
globalThis.localStorage = {
  getItem: (key) => stored.get(key) ?? null,
  setItem: (key, value) => stored.set(key, String(value)),
  removeItem: (key) => stored.delete(key),
};

// The back end: every page call is recorded; cancel_transcript answers with
// the refusal the test sets, every other call succeeds.
const calls = [];
let cancelRefusal = null;
globalThis.__ardevoShell = { windowLabel: "main", webviewLabel: "main", assetBase: "http://127.0.0.1:1/token/" };
globalThis.fetch = async (url, init) => {
  const command = decodeURIComponent(new URL(url).pathname.slice(1));
  calls.push({ command, args: JSON.parse(init.body) });
  const json = { "Content-Type": "application/json" };
  if (command === "cancel_transcript" && cancelRefusal !== null) {
    return new Response(JSON.stringify(cancelRefusal), { status: 500, headers: json });
  }
  return new Response("null", { status: 200, headers: json });
};
const settle = async () => {
  for (let i = 0; i < 20; i += 1) await new Promise((resolve) => setImmediate(resolve));
};

const { initJobChip } = await import("../../../web/src/main/job-chip.js");
const { initStatusLine } = await import("../../../web/src/main/status-line.js");
const { openState } = await import("../../../web/src/main/open-state.js");
const { initTranscriptPanel, startTranscription } = await import("../../../web/src/main/transcript/panel.js");

const chip = {
  text: element("#job-chip-text"),
  stop: element("#job-chip-stop"),
  box: element("#job-chip"),
};
const chipState = () => ({ shown: !chip.box.hidden, text: chip.text.textContent, stopShown: !chip.stop.hidden, stopEnabled: !chip.stop.disabled });
const progress = (payload) => globalThis.__appEvent("transcript-progress", { phase: "transcribe", percent: 0, message: "", done: false, ...payload });
const cancelCalls = () => calls.filter((call) => call.command === "cancel_transcript").length;

test("a refused cancel leaves the chip stopping and says why; the job's next event offers stop again", async () => {
  initJobChip();
  initStatusLine();
  initTranscriptPanel({ setTranscript() {}, setCaptionJa() {} });
  Object.assign(openState, { open: true, currentPath: "/media/talk.mp3", audio: true });
  await startTranscription();
  await settle();
  assert.deepEqual(calls.map((call) => call.command).filter((command) => command !== "event.listen"),
    ["check_transcript_ready", "ensure_ffmpeg", "start_transcript"]);
  progress({ phase: "prepare", percent: 2 });
  assert.deepEqual(chipState(), { shown: true, text: "文字起こし 2%", stopShown: true, stopEnabled: true });

  const refusals = [
    { refusal: "文字起こしは実行されていません", status: "文字起こしは実行されていません", next: 40 },
    { refusal: "", status: "キャンセルに失敗しました", next: 41 },
    { refusal: { message: "   " }, status: "キャンセルに失敗しました", next: 63 },
  ];
  for (const [index, { refusal, status, next }] of refusals.entries()) {
    const what = JSON.stringify(refusal);
    cancelRefusal = refusal;
    element("#status").textContent = "";
    chip.stop.click();
    assert.deepEqual(chipState(), { shown: true, text: "中止しています…", stopShown: true, stopEnabled: false }, `pressed, ${what}`);
    await settle();
    assert.equal(cancelCalls(), index + 1, `one cancel call a press, ${what}`);
    assert.equal(element("#status").textContent, status, `the refusal reported, ${what}`);
    assert.deepEqual(chipState(), { shown: true, text: "中止しています…", stopShown: true, stopEnabled: false },
      `refused, ${what}: the chip waits for the job's next event`);
    progress({ percent: next });
    assert.deepEqual(chipState(), { shown: true, text: `文字起こし ${next}%`, stopShown: true, stopEnabled: true }, `next event, ${what}`);
  }
});
