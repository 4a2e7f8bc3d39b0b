// The image stage's one picture at a time, with a fake image element and a
// fake clock.
import assert from "node:assert/strict";
import { afterEach, beforeEach, mock, test } from "node:test";
import {
  STAGE_PICTURE_WAIT_MS,
  attachStagePicture,
  dropStagePicture,
  setStagePicture,
  stagePictureFailed,
  stagePictureLoaded,
  stagePictureWaiting,
} from "../../web/src/main/stage-picture.js";

// An image element that records each address it starts to load.
function fakeStage() {
  const attributes = new Map();
  return {
    started: [],
    getAttribute: (name) => attributes.get(name) ?? null,
    removeAttribute: (name) => attributes.delete(name),
    set src(url) {
      attributes.set("src", url);
      this.started.push(url);
    },
  };
}

// A decode the test settles by hand.
function heldDecode() {
  let settle;
  const promise = new Promise((resolve) => {
    settle = resolve;
  });
  return { decoded: () => promise, settle };
}

const turn = () => new Promise((resolve) => setImmediate(resolve));

let stage;
beforeEach(() => {
  mock.timers.enable({ apis: ["setTimeout"] });
  stage = fakeStage();
  attachStagePicture(stage);
});
// The stage's timer is cleared while the clock that made it is on.
afterEach(() => {
  dropStagePicture();
  mock.timers.reset();
});

test("a newer open's picture waits until the stage's picture has loaded and is decoded; one replaced while it waits never starts", async () => {
  setStagePicture("a");
  setStagePicture("b");
  setStagePicture("c");
  assert.deepEqual(stage.started, ["a"]);
  assert.equal(stagePictureWaiting(), true);
  const decode = heldDecode();
  assert.equal(stagePictureLoaded(decode.decoded), false, "a's load is not the open image's");
  await turn();
  assert.deepEqual(stage.started, ["a"], "a still decodes");
  decode.settle();
  await turn();
  assert.deepEqual(stage.started, ["a", "c"]);
  assert.equal(stagePictureWaiting(), false);
  assert.equal(stagePictureLoaded(() => assert.fail("no decode is waited for when nothing waits")), true);
});

test("a waiting picture takes the stage once the stage's picture has had its time, however long that load goes on", async () => {
  setStagePicture("stalled");
  setStagePicture("next");
  mock.timers.tick(STAGE_PICTURE_WAIT_MS - 1);
  assert.deepEqual(stage.started, ["stalled"]);
  mock.timers.tick(1);
  assert.deepEqual(stage.started, ["stalled", "next"]);
  assert.equal(stagePictureWaiting(), false);
  // The next picture has a time of its own, from when it started.
  setStagePicture("third");
  mock.timers.tick(STAGE_PICTURE_WAIT_MS - 1);
  assert.deepEqual(stage.started, ["stalled", "next"]);
  mock.timers.tick(1);
  assert.deepEqual(stage.started, ["stalled", "next", "third"]);
});

test("a picture that outlived its time no longer holds the next one back", () => {
  setStagePicture("slow");
  mock.timers.tick(STAGE_PICTURE_WAIT_MS);
  setStagePicture("next");
  assert.deepEqual(stage.started, ["slow", "next"]);
});

test("a failed load hands the stage to the waiting picture; the open image's failure is its own", async () => {
  setStagePicture("broken");
  setStagePicture("next");
  assert.equal(stagePictureFailed(), false);
  await turn();
  assert.deepEqual(stage.started, ["broken", "next"]);
  assert.equal(stagePictureFailed(), true);
});

test("the time of a picture that has ended gives no later picture the stage early", async () => {
  setStagePicture("a");
  mock.timers.tick(STAGE_PICTURE_WAIT_MS / 2);
  stagePictureLoaded(() => Promise.resolve());
  await turn();
  setStagePicture("b");
  setStagePicture("c");
  // a's time would end here; b's has not.
  mock.timers.tick(STAGE_PICTURE_WAIT_MS / 2);
  assert.deepEqual(stage.started, ["a", "b"]);
  assert.equal(stagePictureWaiting(), true);
});

test("the picture already on the stage is not loaded again, and dropping the stage forgets the waiting picture", () => {
  setStagePicture("a");
  setStagePicture("b");
  setStagePicture("a");
  assert.equal(stagePictureWaiting(), false);
  setStagePicture("b");
  dropStagePicture();
  assert.equal(stagePictureWaiting(), false);
  assert.equal(stage.getAttribute("src"), null);
  mock.timers.tick(STAGE_PICTURE_WAIT_MS);
  assert.deepEqual(stage.started, ["a"]);
});
