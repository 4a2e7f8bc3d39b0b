import assert from "node:assert/strict";
import { test } from "node:test";
import { itemWriteQueue } from "../../../web/src/main/browser/item-writes.js";

// A schedule that keeps what it was asked to run, for the test to run.
function heldSchedule() {
  const scheduled = [];
  return {
    scheduled,
    schedule: (run, delay) => scheduled.push({ run, delay }),
    runNext: () => scheduled.shift().run(),
  };
}

test("writes that arrive apart are applied together, in order, one interval after the first", () => {
  const { scheduled, schedule, runNext } = heldSchedule();
  const queue = itemWriteQueue({ intervalMs: 200, schedule });
  const applied = [];
  for (const name of ["a", "b", "c"]) queue.write(() => applied.push(name));
  assert.deepEqual(applied, []);
  assert.deepEqual(scheduled.map(({ delay }) => delay), [200]);
  runNext();
  assert.deepEqual(applied, ["a", "b", "c"]);

  queue.write(() => applied.push("d"));
  assert.equal(scheduled.length, 1, "a write after a batch starts the next one");
  runNext();
  assert.deepEqual(applied, ["a", "b", "c", "d"]);
});

test("a write queued while a batch is applied waits for the next batch", () => {
  const { scheduled, schedule, runNext } = heldSchedule();
  const queue = itemWriteQueue({ schedule });
  const applied = [];
  queue.write(() => {
    applied.push("first");
    queue.write(() => applied.push("queued by the first"));
  });
  runNext();
  assert.deepEqual(applied, ["first"]);
  assert.equal(scheduled.length, 1);
  runNext();
  assert.deepEqual(applied, ["first", "queued by the first"]);
});

test("a write that throws is logged and the rest of its batch is applied", (t) => {
  const logged = t.mock.method(console, "error", () => {});
  const { schedule, runNext } = heldSchedule();
  const queue = itemWriteQueue({ schedule });
  const applied = [];
  queue.write(() => applied.push("before"));
  queue.write(() => {
    throw new Error("gone");
  });
  queue.write(() => applied.push("after"));
  runNext();
  assert.deepEqual(applied, ["before", "after"]);
  assert.equal(logged.mock.callCount(), 1);
  assert.equal(logged.mock.calls[0].arguments[0].message, "gone");
});
