import assert from "node:assert/strict";
import { test } from "node:test";
import { PROBE_LIMIT_MS, probeImageSize } from "../../../web/src/main/browser/image-size-probe.js";

const turns = async (count = 5) => {
  for (let i = 0; i < count; i += 1) await new Promise((resolve) => setImmediate(resolve));
};

// Timers that run only when the test moves the clock.
function fakeClock() {
  let now = 0;
  let nextId = 1;
  const timers = new Map();
  const add = (callback, delay, every) => {
    const id = nextId++;
    timers.set(id, { callback, due: now + delay, every });
    return id;
  };
  return {
    setTimeout: (callback, delay) => add(callback, delay, 0),
    setInterval: (callback, delay) => add(callback, delay, delay),
    clearTimeout: (id) => timers.delete(id),
    clearInterval: (id) => timers.delete(id),
    pending: () => timers.size,
    async advanceTo(time) {
      for (;;) {
        const due = [...timers.entries()].filter(([, timer]) => timer.due <= time).sort((a, b) => a[1].due - b[1].due)[0];
        if (!due) break;
        const [id, timer] = due;
        now = timer.due;
        if (timer.every) timer.due += timer.every;
        else timers.delete(id);
        timer.callback();
        await turns();
      }
      now = time;
      await turns();
    },
  };
}

// A header read that answers only when the test says so (never, unless it
// does), and gives up when its signal aborts, as the page's fetch does.
function heldFetch() {
  const reads = [];
  const fetch = (url, { signal }) =>
    new Promise((resolve, reject) => {
      const read = { url, signal, answer: resolve };
      reads.push(read);
      signal.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")));
    });
  return { fetch, reads };
}

// Pictures the web engine never finishes reading.
function stalledImages() {
  const made = [];
  const makeImage = () => {
    const image = {
      naturalWidth: 0,
      naturalHeight: 0,
      src: "",
      addEventListener() {},
      removeAttribute(name) {
        if (name === "src") this.src = "";
      },
    };
    made.push(image);
    return image;
  };
  return { makeImage, made };
}

// Starts a probe and tells, as the clock moves, whether it has ended.
function startProbe(name, { fetch, makeImage, clock }) {
  const probe = { ended: false, text: undefined };
  probeImageSize(`http://127.0.0.1:1/t/${name}`, name, { fetch, makeImage, timers: clock }).then((text) => {
    probe.ended = true;
    probe.text = text;
  });
  return probe;
}

test("a probe whose reads never answer ends by its limit, counted from its start, and stops its reads", async () => {
  const cases = [
    { why: "an AVIF header read that never answers", name: "stalled.avif", headerAnswerAt: null, engineAsked: false },
    {
      why: "a header read that answers late without a size, then an engine read that never ends",
      name: "late.avif",
      headerAnswerAt: PROBE_LIMIT_MS - 1000,
      engineAsked: true,
    },
    { why: "an engine read of another picture that never ends", name: "stalled.jpg", headerAnswerAt: undefined, engineAsked: true },
  ];
  for (const { why, name, headerAnswerAt, engineAsked } of cases) {
    const clock = fakeClock();
    const { fetch, reads } = heldFetch();
    const { makeImage, made } = stalledImages();
    const probe = startProbe(name, { fetch, makeImage, clock });
    await turns();
    assert.equal(reads.length, headerAnswerAt === undefined ? 0 : 1, why);
    if (headerAnswerAt) {
      await clock.advanceTo(headerAnswerAt);
      reads[0].answer({ ok: false, arrayBuffer: async () => new ArrayBuffer(0) });
      await turns();
    }
    await clock.advanceTo(PROBE_LIMIT_MS - 1);
    assert.equal(probe.ended, false, `${why}: still waiting just before the limit`);
    await clock.advanceTo(PROBE_LIMIT_MS);
    assert.equal(probe.ended, true, `${why}: ended by the limit`);
    assert.equal(probe.text, null, why);
    assert.ok(reads.every((read) => read.signal.aborted), `${why}: the header read is stopped`);
    assert.equal(made.length, engineAsked ? 1 : 0, `${why}: the engine is asked only after the header`);
    assert.ok(made.every((image) => image.src === ""), `${why}: the engine's read is dropped`);
    assert.equal(clock.pending(), 0, `${why}: no timer is left running`);
  }
});

test("a probe that answers before the limit gives the engine's size and leaves no timer", async () => {
  const clock = fakeClock();
  const { fetch, reads } = heldFetch();
  const { makeImage, made } = stalledImages();
  const probe = startProbe("photo.avif", { fetch, makeImage, clock });
  await turns();
  reads[0].answer({ ok: true, arrayBuffer: async () => new Uint8Array([0, 0, 0, 8, 0x66, 0x72, 0x65, 0x65]).buffer });
  await turns();
  Object.assign(made[0], { naturalWidth: 3000, naturalHeight: 2000 });
  await clock.advanceTo(100);
  assert.equal(probe.text, "3000×2000px");
  assert.equal(made[0].src, "");
  assert.equal(clock.pending(), 0);
});
