import assert from "node:assert/strict";
import { test } from "node:test";
import {
  DEFAULT_POOL,
  ONE_TIME_UPDATES,
  TOOLBAR_ACTION_IDS,
  dragHasStarted,
  fitLayout,
  forceOpen,
  moveInLayout,
  nearestSlotIndex,
  parseLayout,
  slotCount,
} from "../../../web/src/main/player/toolbar-layout.js";

// The start of the toolbar as the page runs it: load, the updates whose
// flag is unset, and open forced into the dock.
function startLayout(storedText, doneFlags = []) {
  let layout = parseLayout(storedText);
  const saved = [];
  for (const update of ONE_TIME_UPDATES) {
    if (doneFlags.includes(update.flag)) continue;
    const result = update.run(layout);
    layout = result.layout;
    if (result.moved) saved.push(update.flag);
  }
  return { layout: forceOpen(layout), saved };
}

function assertComplete(layout) {
  assert.deepEqual([...layout.docked, ...layout.pooled].sort(), [...TOOLBAR_ACTION_IDS].sort());
}

test("there are 39 action ids", () => {
  assert.equal(TOOLBAR_ACTION_IDS.length, 39);
  assert.equal(new Set(TOOLBAR_ACTION_IDS).size, 39);
});

test("the first start docks the study buttons and moves 2× to the pool's front", () => {
  const { layout, saved } = startLayout(null);
  assert.deepEqual(layout.docked, [
    "open", "back-10", "prev-track", "play", "next-track", "forward-10", "loop-ab", "transcript",
    "screenshot", "marker", "memo", "fullscreen",
  ]);
  assert.deepEqual(layout.pooled, ["speed-2", ...DEFAULT_POOL.filter((id) => id !== "screenshot")]);
  assert.deepEqual(saved, ["videoplayer.toolbar.studyDock.v1"]);
});

test("a stored layout with a repeated id and a stranger is repaired and updated", () => {
  const stored = JSON.stringify({ docked: ["play", "play", "no-such-button"], pooled: [] });
  const { layout } = startLayout(stored);
  assert.deepEqual(layout.docked, ["open", "prev-track", "play", "next-track", "memo", "loop-ab", "transcript", "screenshot"]);
  assert.deepEqual(layout.pooled, TOOLBAR_ACTION_IDS.filter((id) => !layout.docked.includes(id)));
  assertComplete(layout);
});

test("loading: an id in both lists stays docked, a missing memo follows the marker", () => {
  const stored = JSON.stringify({ docked: ["marker", "play"], pooled: ["play", 7, "open"] });
  const layout = parseLayout(stored);
  assert.deepEqual(layout.docked, ["marker", "memo", "play"]);
  assert.equal(layout.pooled[0], "open");
  assertComplete(layout);
  assert.deepEqual(parseLayout("{not json"), parseLayout(null));
  assert.deepEqual(parseLayout('{"docked": "play"}').docked, ["memo"]);
});

test("the listening update sends its buttons to the pool front, the last moved first", () => {
  const listening = ONE_TIME_UPDATES.find((update) => update.flag === "videoplayer.toolbar.listeningDock.v1");
  const layout = {
    docked: ["open", "back-30", "play", "forward-60", "speed-05"],
    pooled: TOOLBAR_ACTION_IDS.filter((id) => !["open", "back-30", "play", "forward-60", "speed-05"].includes(id)),
  };
  const result = listening.run(layout);
  assert.equal(result.moved, true);
  assert.deepEqual(result.layout.pooled.slice(0, 3), ["speed-05", "forward-60", "back-30"]);
  assert.deepEqual(result.layout.docked, ["open", "prev-track", "play", "next-track"]);
  assertComplete(result.layout);
});

test("the reverse update only moves a docked reverse, and reports nothing moved otherwise", () => {
  const reverse = ONE_TIME_UPDATES[0];
  const docked = reverse.run({ docked: ["open", "reverse"], pooled: ["play"] });
  assert.deepEqual(docked, { layout: { docked: ["open"], pooled: ["reverse", "play"] }, moved: true });
  const layout = { docked: ["open"], pooled: ["reverse"] };
  assert.deepEqual(reverse.run(layout), { layout, moved: false });
});

test("the study update places its buttons beside their neighbours, or at the dock's end", () => {
  const study = ONE_TIME_UPDATES[2];
  const result = study.run({ docked: ["open", "trim", "play"], pooled: ["loop-ab", "transcript", "screenshot", "forward-10"] });
  assert.deepEqual(result.layout.docked, ["open", "play", "loop-ab", "transcript", "screenshot"]);
  assert.deepEqual(result.layout.pooled, ["trim", "forward-10"]);
});

test("open is forced into the dock, and open-new after it when neither list holds it", () => {
  assert.deepEqual(forceOpen({ docked: ["play"], pooled: ["open", "open-new"] }), {
    docked: ["open", "play"],
    pooled: ["open-new"],
  });
  assert.deepEqual(forceOpen({ docked: ["play", "open"], pooled: [] }), { docked: ["play", "open", "open-new"], pooled: [] });
});

test("a 500 px dock has 11 slots; the first-start layout moves fullscreen to the pool", () => {
  assert.equal(slotCount(500, 12), 11);
  assert.equal(slotCount(0, 12), 12);
  assert.equal(slotCount(0, 0), 1);
  assert.equal(slotCount(20, 5), 1);
  const { layout } = startLayout(null);
  const fitted = fitLayout(layout, slotCount(500, layout.docked.length));
  assert.equal(fitted.moved, 1);
  assert.equal(fitted.layout.docked.at(-1), "memo");
  assert.equal(fitted.layout.pooled[0], "fullscreen");
  assert.deepEqual(fitLayout(fitted.layout, 20), { layout: fitted.layout, moved: 0 }, "widening brings nothing back");
});

test("moving buttons: within the dock, to and from the pool, and into a full dock", () => {
  const layout = { docked: ["a", "b", "c"], pooled: ["x", "y"] };
  const cases = [
    [["a", "dock", 2, 5], { docked: ["b", "c", "a"], pooled: ["x", "y"] }, false],
    [["c", "dock", 0, 5], { docked: ["c", "a", "b"], pooled: ["x", "y"] }, false],
    [["a", "dock", 9, 5], { docked: ["b", "c", "a"], pooled: ["x", "y"] }, false],
    [["b", "pool", undefined, 5], { docked: ["a", "c"], pooled: ["x", "y", "b"] }, false],
    [["x", "pool", undefined, 5], layout, false],
    [["y", "dock", 1, 5], { docked: ["a", "y", "b", "c"], pooled: ["x"] }, false],
    [["x", "dock", undefined, 5], { docked: ["a", "b", "c", "x"], pooled: ["y"] }, false],
    [["x", "dock", 0, 3], { docked: ["a", "b", "c"], pooled: ["y", "x"] }, true],
  ];
  for (const [[id, target, index, slots], expected, refused] of cases) {
    assert.deepEqual(moveInLayout(layout, id, target, index, slots), { layout: expected, refused }, `${id} -> ${target} ${index}`);
  }
});

test("a drop between slots takes the nearest slot; a drag starts at 6 px", () => {
  const centres = [20, 64, 108];
  assert.equal(nearestSlotIndex(50, centres, 3), 1);
  assert.equal(nearestSlotIndex(42, centres, 3), 0, "a tie takes the first");
  assert.equal(nearestSlotIndex(500, centres, 3), 2);
  assert.equal(nearestSlotIndex(50, [], 4), 4);
  assert.equal(dragHasStarted({ x: 10, y: 10 }, { x: 15, y: 10 }), false);
  assert.equal(dragHasStarted({ x: 10, y: 10 }, { x: 16, y: 10 }), true);
  assert.equal(dragHasStarted({ x: 0, y: 0 }, { x: 4, y: 4.5 }), true);
});
