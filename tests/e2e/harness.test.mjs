// The harness itself: a driver whose session cannot be made is not left
// running.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import net from "node:net";
import { test } from "node:test";
import { attachDriver } from "./lib/harness.mjs";

// The ids of this process's children that run WebKitWebDriver.
function driverChildren() {
  const listing = execFileSync("ps", ["-o", "pid=,comm=", "--ppid", String(process.pid)], { encoding: "utf8" });
  return listing
    .split("\n")
    .map((line) => line.trim().split(/\s+/))
    .filter(([pid, name]) => pid && name?.startsWith("WebKitWebDri"))
    .map(([pid]) => Number(pid));
}

test("a driver whose session times out is stopped with the failure", async () => {
  // An inspector port that accepts connections and never answers: the
  // session request waits until its own time limit.
  const silent = net.createServer(() => {});
  await new Promise((resolve) => silent.listen(0, "127.0.0.1", resolve));
  try {
    await assert.rejects(attachDriver(silent.address().port, "ardevo", 2_000));
    assert.deepEqual(driverChildren(), []);
  } finally {
    silent.close();
  }
});
