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
        const answer = () => {
          inFlight[kind] -= 1;
          resolve(`${kind} of ${name}`);
        };
        answer.key = `${kind} ${name}`;
        out.push(answer);
      });
    },
    async answerOldest() {
      out.shift()();
      await turn();
    },
    // Answers the oldest call out of the kind and name asked.
    async answer(kind, name) {
      const index = out.findIndex((call) => call.key === `${kind} ${name}`);
      if (index < 0) throw new Error(`no ${kind} ${name} is out`);
      out.splice(index, 1)[0]();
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

test("the details of files the list does not show come after the shown files' and never hold every probe place", async () => {
  const calls = heldCalls();
  const { loads } = loadsOver(calls);
  const hidden = ["h1.jpg", "h2.jpg", "h3.jpg", "h4.jpg", "h5.jpg", "h6.jpg"].map(file);
  const shownImages = ["s1.jpg", "s2.jpg", "s3.jpg"].map(file);
  // A redraw hands over the hidden files first, then the rows it built ask
  // for their pictures.
  const hiddenProbes = hidden.map((item) => loads.hiddenDetails(item));
  const shownLoads = shownImages.map((item) => loads.image({ item }));
  await turn();
  assert.deepEqual(calls.asked, ["probe h1.jpg", "probe h2.jpg", "probe h3.jpg", "picture s1.jpg", "picture s2.jpg"]);

  // The hidden files' probes hang; every shown image still has its details
  // probed once its picture comes, through the place they leave free.
  for (const item of shownImages) {
    await calls.answer("picture", item.name);
    assert.ok(calls.asked.includes(`probe ${item.name}`), `${item.name} was probed while the hidden probes hung`);
    await calls.answer("probe", item.name);
  }
  await Promise.all(shownLoads);

  // Shown files asked for while hidden ones wait go before them: one takes
  // the free place, the next the first place a hidden probe leaves.
  const shownSounds = [loads.details(file("s4.mp3")), loads.details(file("s5.mp3"))];
  await turn();
  assert.equal(calls.asked.at(-1), "probe s4.mp3");
  await calls.answer("probe", "h1.jpg");
  assert.equal(calls.asked.at(-1), "probe s5.mp3");
  await calls.answerAll();
  await Promise.all([...hiddenProbes, ...shownSounds]);
  const probes = calls.asked.filter((call) => call.startsWith("probe "));
  assert.deepEqual(probes.filter((call) => call.startsWith("probe h")), hidden.map(({ name }) => `probe ${name}`),
    "the hidden files are probed in the order they were given");
  assert.equal(calls.peaks.probe, 4);
});

test("a task pool's background tasks start only when none of their lane's others waits, and hold at most their own limit", async () => {
  const pool = taskPool({ lane: 3 }, { lane: 2 });
  const started = [];
  const releases = new Map();
  const held = (name) => () => {
    started.push(name);
    return new Promise((resolve) => releases.set(name, resolve));
  };
  const release = async (name) => {
    releases.get(name)();
    await turn();
  };
  const background = (name, stopped) => pool.run("lane", held(name), stopped, { background: true });
  const runs = [background("b1"), background("b2"), background("b3"), background("b4", () => true), background("b5")];
  await turn();
  assert.deepEqual(started, ["b1", "b2"], "two background tasks at most");
  runs.push(pool.run("lane", held("f1")), pool.run("lane", held("f2")), pool.run("lane", held("f3")));
  await turn();
  assert.deepEqual(started, ["b1", "b2", "f1"]);
  await release("b1");
  await release("f1");
  assert.deepEqual(started, ["b1", "b2", "f1", "f2", "f3"], "the others go before the background tasks given earlier");
  await release("f2");
  assert.deepEqual(started.slice(5), ["b3"]);
  await release("b2");
  assert.deepEqual(started.slice(6), ["b5"], "a stale background task is skipped");
  for (const name of ["f3", "b3", "b5"]) await release(name);
  await Promise.all(runs);
  assert.throws(() => taskPool({ lane: 1 }).run("lane", () => {}, undefined, { background: true }), /lane lane takes no background tasks/);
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
