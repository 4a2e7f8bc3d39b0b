// The caption script's attempts to switch captions on, run against a stand-in
// page and player with mocked timers: when it tells the panel that a video
// has no captions, and when it stops trying without a word.
import assert from "node:assert/strict";
import { afterEach, beforeEach, test } from "node:test";

const SCRIPT = new URL("../../../web/src/youtube-caption/caption-script.js", import.meta.url);
const ATTEMPT_MS = 700;
const VIDEO = "abcdefghijk";
let runs = 0;

// Timers the test moves by hand. An interval cleared from its own callback
// stays cleared, as in a browser.
class FakeClock {
  now = 0;
  #nextId = 1;
  #timers = new Map();

  install() {
    this.saved = { setInterval, clearInterval, setTimeout, clearTimeout };
    Object.assign(globalThis, {
      setInterval: (fn, ms) => this.#add(fn, ms, ms),
      setTimeout: (fn, ms) => this.#add(fn, ms, null),
      clearInterval: (id) => this.#timers.delete(id),
      clearTimeout: (id) => this.#timers.delete(id),
    });
  }
  uninstall() {
    Object.assign(globalThis, this.saved);
  }
  tick(ms) {
    const end = this.now + ms;
    for (;;) {
      let due = null;
      for (const [id, timer] of this.#timers) {
        if (timer.at <= end && (!due || timer.at < due[1].at)) due = [id, timer];
      }
      if (!due) break;
      const [id, timer] = due;
      this.now = timer.at;
      if (timer.every === null) this.#timers.delete(id);
      else timer.at += timer.every;
      timer.fn();
    }
    this.now = end;
  }
  #add(fn, ms, every) {
    const id = this.#nextId++;
    this.#timers.set(id, { fn, at: this.now + Math.max(1, Number(ms) || 0), every: every === null ? null : Math.max(1, every) });
    return id;
  }
}
let clock;

// A watch page whose player answers as `player` says; every bridge call the
// script makes is kept in `sent`, every track-list question in `asked`.
async function loadScript(player) {
  const sent = [];
  const asked = [];
  let playerLookups = 0;
  const document = new EventTarget();
  document.title = "Lesson - YouTube";
  document.querySelector = () => null;
  document.getElementById = (id) => {
    if (id !== "movie_player") return null;
    playerLookups += 1;
    if (!player) return null;
    return {
      classList: { contains: () => false },
      getOption(module, name) {
        if (name === "tracklist") asked.push(clock.now);
        return player.getOption(module, name);
      },
      loadModule() {},
      setOption: player.setOption ?? (() => {}),
      getPlayerResponse: player.getPlayerResponse ?? (() => ({})),
    };
  };
  document.addEventListener("ardevo-bridge-call", (event) => sent.push(JSON.parse(event.detail).args.payload));
  const window = new EventTarget();
  window.fetch = async () => new Response("");
  Object.assign(globalThis, {
    window,
    document,
    location: new URL(`https://www.youtube.com/watch?v=${VIDEO}`),
    XMLHttpRequest: class {
      open() {}
      send() {}
      addEventListener() {}
    },
  });
  runs += 1;
  await import(`${SCRIPT.href}?run=${runs}`);
  window.dispatchEvent(new Event("load"));
  return {
    sent,
    asked,
    playerLookups: () => playerLookups,
    captionReports: () => sent.filter((payload) => payload.type === "nocaptions"),
  };
}

beforeEach(() => {
  clock = new FakeClock();
  clock.install();
});
afterEach(() => {
  clock.uninstall();
  for (const name of ["window", "document", "location", "XMLHttpRequest"]) delete globalThis[name];
});

const emptyTracklist = (module, name) => (name === "tracklist" ? [] : undefined);

test("a video without captions is reported once, after as many attempts as the player's data allows", async () => {
  const cases = [
    // YouTube states an empty track list: the fourth attempt reports it.
    { name: "empty track list", response: () => ({ captions: { playerCaptionsTracklistRenderer: { captionTracks: [] } } }), attempts: 4 },
    // YouTube's data holds no track list at all: the ninth attempt.
    { name: "no track list", response: () => ({ videoDetails: {} }), attempts: 9 },
    { name: "player data that fails", response: () => { throw new Error("not ready"); }, attempts: 9 },
  ];
  for (const c of cases) {
    const page = await loadScript({ getOption: emptyTracklist, getPlayerResponse: c.response });
    clock.tick(c.attempts * ATTEMPT_MS - 1);
    assert.deepEqual(page.captionReports(), [], c.name);
    clock.tick(1);
    assert.deepEqual(page.captionReports(), [{ type: "nocaptions", videoId: VIDEO, reason: "none" }], c.name);
    clock.tick(60_000);
    assert.equal(page.asked.length, c.attempts, `${c.name}: no attempt after the report`);
    assert.equal(page.captionReports().length, 1, c.name);
    clock.uninstall();
    clock = new FakeClock();
    clock.install();
  }
});

test("a player that keeps offering tracks it cannot switch to is tried 31 times, then left silently", async () => {
  const offered = [{ languageCode: "en", kind: "asr" }];
  const page = await loadScript({
    getOption: (module, name) => (name === "tracklist" ? offered : undefined),
    setOption: () => {
      throw new Error("not now");
    },
  });
  clock.tick(30 * ATTEMPT_MS);
  assert.equal(page.asked.length, 30);
  clock.tick(ATTEMPT_MS);
  assert.equal(page.asked.length, 31);
  clock.tick(60_000);
  assert.equal(page.asked.length, 31, "no attempt after the 31st");
  assert.deepEqual(page.captionReports(), []);
  // The page itself is still reported on; only the caption attempts ended.
  assert.ok(page.sent.some((payload) => payload.type === "video" && payload.videoId === VIDEO));
});

test("without a player the attempts end at the 31st, and a track it can use ends them at once", async () => {
  // Each attempt looks for the player once.
  const missing = await loadScript(null);
  clock.tick(30 * ATTEMPT_MS);
  const beforeLast = missing.playerLookups();
  clock.tick(ATTEMPT_MS);
  assert.equal(missing.playerLookups(), beforeLast + 1, "the 31st attempt");
  clock.tick(60_000);
  assert.equal(missing.playerLookups(), beforeLast + 1, "no attempt after the 31st");
  assert.deepEqual(missing.captionReports(), []);

  clock.uninstall();
  clock = new FakeClock();
  clock.install();
  const chosen = [];
  const tracks = [{ languageCode: "ja" }, { languageCode: "en-US", kind: "asr" }, { languageCode: "en" }];
  const usable = await loadScript({
    getOption: (module, name) => (name === "tracklist" ? tracks : undefined),
    setOption: (module, name, track) => chosen.push(track),
  });
  clock.tick(10 * ATTEMPT_MS);
  assert.equal(usable.asked.length, 1);
  assert.deepEqual(chosen, [{ languageCode: "en" }]);
  assert.deepEqual(usable.captionReports(), []);
});
