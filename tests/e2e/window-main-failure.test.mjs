// A start whose main window cannot be created ends like any other failed
// build: a report on standard error and exit code 101.
import assert from "node:assert/strict";
import { test } from "node:test";
import { START_TIMEOUT_MS, appBinary, appEnvironment, makeProfile, removeProfile, startDisplay } from "./lib/harness.mjs";
import { exitWithin, startChild } from "./lib/processes.mjs";

test("a main window that cannot be created ends the start with code 101 and its report", async () => {
  const { display, xvfb } = await startDisplay();
  const profile = await makeProfile();
  try {
    // The test program's switch builds a main window without a label.
    const app = startChild("ardevo-e2e", appBinary(), [], {
      env: appEnvironment(display, profile, { ARDEVO_TEST_FAIL_CONFIG: "window" }),
    });
    const exit = await exitWithin(app, START_TIMEOUT_MS);
    assert.deepEqual(exit, { code: 101, signal: null }, app.output);
    assert.match(app.output, /^error while building the application: cannot create the main window: a window needs a label$/m);
  } finally {
    await xvfb.stop();
    await removeProfile(profile);
  }
});
