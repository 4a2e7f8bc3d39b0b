import assert from "node:assert/strict";
import { test } from "node:test";
import { redrawLoads } from "../../../web/src/main/browser/item-loads.js";
import { taskPool } from "../../../web/src/main/browser/task-pool.js";

const turn = () => new Promise((resolve) => setImmediate(resolve));

// Calls to the back end and the page's probes that stay out until the test
// answers them, oldest first; counts those in flight per kind and their peak.
function heldCalls() {
  const out = [];
  const asked = [];
  const inFlight = {};
  const peaks = {};
  return {
    asked,
    peaks,
    call(kind, name) {
      asked.push(`${kind} ${name}`);
      inFlight[kind] = (inFlight[kind] ?? 0) + 1;
      peaks[kind] = Math.max(peaks[kind] ?? 0, inFlight[kind]);
      return new Promise((resolve) => {
        out.push(() => {
          inFlight[kind] -= 1;
          resolve(`${kind} of ${name}`);
        });
      });
    },
    async answerOldest() {
      out.shift()();
      await turn();
    },
    async answerAll() {
      while (out.length > 0) await this.answerOldest();
    },
  };
}

function loadsOver(calls, { stopped = () => false, wantsDetails = () => true } = {}) {
  const shown = [];
  const loads = redrawLoads({
    askPicture: ({ item }) => calls.call("picture", item.name),
    showPicture: ({ item }, answer) => {
      shown.push([item.name, answer]);
      return true;
    },
    probeDetails: (item) => calls.call("probe", item.name),
    wantsDetails,
    stopped,
  });
  return { loads, shown };
}

const file = (name) => ({ path: `/d/${name}`, name, kind: "file" });

test("a listing's loads and a changed item's redraw share one pool: two pictures and four detail probes in flight at most", async () => {
  const calls = heldCalls();
  const { loads, shown } = loadsOver(calls);
  const images = ["a.jpg", "b.jpg", "c.svg", "d.png", "e.jpg", "f.avif"].map(file);
  const sounds = ["1.mp3", "2.mp3", "3.mp4", "4.wav", "5.mp3", "6.mp3"].map(file);
  // The listing: each image's picture, then its details; the other media's
  // details straight away.
  const listing = [...images.map((item) => loads.image({ item })), ...sounds.map((item) => loads.details(item))];
  await turn();
  assert.deepEqual(calls.asked, ["picture a.jpg", "picture b.jpg", "probe 1.mp3", "probe 2.mp3", "probe 3.mp4", "probe 4.wav"]);

  // Two pictures come; then the page reads new versions of a.jpg, whose
  // picture and details are asked for again, and of 1.mp3, whose details
  // are probed again, while the listing's loads are still out.
  await calls.answerOldest();
  await calls.answerOldest();
  const changed = [loads.image({ item: images[0] }), loads.details(sounds[0])];
  await calls.answerAll();
  await Promise.all([...listing, ...changed]);

  assert.deepEqual(calls.peaks, { picture: 2, probe: 4 });
  const pictures = calls.asked.filter((call) => call.startsWith("picture "));
  assert.deepEqual(pictures, [...images, images[0]].map(({ name }) => `picture ${name}`), "pictures asked in the order of the asks");
  const probes = calls.asked.filter((call) => call.startsWith("probe ")).sort();
  assert.deepEqual(probes, [...images, images[0], ...sounds, sounds[0]].map(({ name }) => `probe ${name}`).sort());
  // An image's details are probed after its picture answered.
  for (const { name } of images) {
    assert.ok(calls.asked.indexOf(`probe ${name}`) > calls.asked.indexOf(`picture ${name}`), name);
  }
  assert.deepEqual(shown.slice(0, 2), [["a.jpg", "picture of a.jpg"], ["b.jpg", "picture of b.jpg"]]);
});

test("a stale redraw starts none of its waiting loads, and a view without details probes none after a picture", async () => {
  const calls = heldCalls();
  let stale = false;
  const { loads } = loadsOver(calls, { stopped: () => stale });
  const waiting = ["a.jpg", "b.jpg", "c.jpg", "d.jpg"].map((name) => loads.image({ item: file(name) }));
  const probes = ["1.mp3", "2.mp3", "3.mp3", "4.mp3", "5.mp3"].map((name) => loads.details(file(name)));
  await turn();
  stale = true;
  await calls.answerAll();
  await Promise.all([...waiting, ...probes]);
  assert.deepEqual(calls.asked, ["picture a.jpg", "picture b.jpg", "probe 1.mp3", "probe 2.mp3", "probe 3.mp3", "probe 4.mp3"]);

  const plain = heldCalls();
  const { loads: listLoads, shown } = loadsOver(plain, { wantsDetails: () => false });
  const pictures = ["a.jpg", "b.jpg", "c.jpg"].map((name) => listLoads.image({ item: file(name) }));
  await plain.answerAll();
  await Promise.all(pictures);
  assert.deepEqual(plain.asked, ["picture a.jpg", "picture b.jpg", "picture c.jpg"]);
  assert.equal(shown.length, 3);
});

test("a task pool's lanes each keep their own limit and order, skip stale tasks and outlive a failed one", async () => {
  const pool = taskPool({ one: 1, two: 2 });
  const started = [];
  const releases = [];
  const held = (name) => () => {
    started.push(name);
    return new Promise((resolve) => releases.push(resolve));
  };
  const failures = [];
  const originalError = console.error;
  console.error = (error) => failures.push(error.message);
  try {
    const runs = [
      pool.run("one", held("one-1")),
      pool.run("one", () => {
        started.push("one-2");
        throw new Error("one-2 failed");
      }),
      pool.run("one", held("one-3"), () => true),
      pool.run("one", held("one-4")),
      pool.run("two", held("two-1")),
      pool.run("two", held("two-2")),
      pool.run("two", held("two-3")),
    ];
    await turn();
    assert.deepEqual(started, ["one-1", "two-1", "two-2"]);
    while (releases.length > 0) {
      releases.shift()();
      await turn();
    }
    await Promise.all(runs);
    assert.deepEqual(started, ["one-1", "two-1", "two-2", "one-2", "one-4", "two-3"]);
    assert.deepEqual(failures, ["one-2 failed"]);
  } finally {
    console.error = originalError;
  }
  assert.throws(() => pool.run("three", () => {}), /no lane named three/);
});
