// The harness itself: whatever a start started is stopped when the start
// fails, and when the test process that started it dies.
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { chmod, mkdtemp, rm, writeFile } from "node:fs/promises";
import { spawnSync } from "node:child_process";
import net from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, test } from "node:test";
import { attachDriver, startApp, startAppUnderWindowManager } from "./lib/harness.mjs";
import { exitWithin, startChild, waitFor } from "./lib/processes.mjs";

// The live processes whose parent is `parent`, with their names; a zombie
// has ended.
function childrenOf(parent) {
  const children = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${entry}/stat`, "utf8");
    } catch {
      continue;
    }
    const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
    const [state, ppid] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    if (Number(ppid) === parent && state !== "Z") children.push({ pid: Number(entry), name });
  }
  return children;
}

function isRunning(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3) !== "Z";
  } catch {
    return false;
  }
}

let folder;
// Stand-ins for the application: one that never opens its inspector server,
// one that ends at once, and one whose inspector server accepts connections
// and never answers, so the driver's session request hangs.
const programs = {};

before(async () => {
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-harness-"));
  const scripts = {
    neverListens: "exec sleep 600",
    endsAtOnce: "exit 3",
    silentInspector: `exec "${process.execPath}" -e 'const [host, port] = process.env.WEBKIT_INSPECTOR_SERVER.split(":");
      require("net").createServer(() => {}).listen(Number(port), host);'`,
  };
  for (const [name, body] of Object.entries(scripts)) {
    programs[name] = path.join(folder, name);
    await writeFile(programs[name], `#!/bin/sh\n${body}\n`);
    await chmod(programs[name], 0o755);
  }
});

after(async () => {
  if (folder) await rm(folder, { recursive: true, force: true });
});

test("a driver whose session times out is stopped with the failure, which names the session", async () => {
  // An inspector port that accepts connections and never answers: the
  // session request waits until its own time limit.
  const silent = net.createServer(() => {});
  await new Promise((resolve) => silent.listen(0, "127.0.0.1", resolve));
  try {
    await assert.rejects(attachDriver(silent.address().port, "ardevo", 2_000),
      /^Error: the start stopped at the WebDriver session after \d+ ms: .*timeout/i);
    assert.deepEqual(childrenOf(process.pid).filter(({ name }) => name.startsWith("WebKitWebDri")), []);
  } finally {
    silent.close();
  }
});

test("a start that fails stops the display, the window manager, the application and the driver", async () => {
  // A short wait for these starts only: each fails by design.
  const startTimeoutMs = 20_000;
  const starts = {
    "startApp": (binary) => startApp({ binary, startTimeoutMs }),
    "startAppUnderWindowManager": (binary) =>
      startAppUnderWindowManager({ binary, startTimeoutMs, ready: async () => {} }),
  };
  // Each failure names the step of the start that did not arrive.
  const cases = [
    { program: "neverListens",
      failure: /^the start stopped at the application's inspector server after \d+ ms: timed out waiting for the application's inspector server/ },
    { program: "endsAtOnce",
      failure: /^the start stopped at the application's inspector server after \d+ ms: the application ended early/ },
    { program: "silentInspector", failure: /^the start stopped at the WebDriver session after \d+ ms: .*timeout/i },
  ];
  const outcomes = await Promise.all(
    Object.entries(starts).flatMap(([start, run]) =>
      cases.map(async ({ program, failure }) => {
        const error = await run(programs[program]).then(
          async (app) => {
            await app.stop();
            return null;
          },
          (reason) => reason,
        );
        return { what: `${start} with ${program}`, error, failure };
      }),
    ),
  );
  for (const { what, error, failure } of outcomes) {
    assert.ok(error, `${what} started`);
    assert.match(String(error?.message), failure, what);
  }
  assert.deepEqual(childrenOf(process.pid), []);
});

// A test process that has started a display, a session bus, the application
// and a driver (the driver's session request hanging) and then ends without a
// word.
test("a test process that dies, is stopped or loses its runner leaves nothing running", async () => {
  const harness = new URL("./lib/harness.mjs", import.meta.url).href;
  const holder = `const { startApp } = await import(${JSON.stringify(harness)});
    await startApp({ binary: ${JSON.stringify(programs.silentInspector)} }).catch(() => {});`;
  const cases = [
    { what: "killed", end: (runner, tester) => process.kill(tester, "SIGKILL") },
    { what: "terminated", end: (runner, tester) => process.kill(tester, "SIGTERM") },
    { what: "orphaned", end: (runner) => runner.child.kill("SIGKILL") },
  ];
  await Promise.all(cases.map(async ({ what, end }) => {
    // The runner stands for the test runner above the test process.
    const runner = startChild("runner", "sh", [
      "-c",
      '"$0" --input-type=module -e "$1" & echo $!; wait',
      process.execPath,
      holder,
    ]);
    let tester;
    await waitFor(`${what}: the test process`, async () => {
      tester = Number.parseInt(runner.output, 10);
      return Number.isInteger(tester);
    });
    let started = [];
    await waitFor(`${what}: the display, the session bus, the application and the driver`, async () => {
      started = childrenOf(tester);
      return started.length === 4 && ["dbus-daemon", "WebKitWebDriver"].every((name) => started.some((child) => child.name === name));
    });
    end(runner, tester);
    await waitFor(`${what}: everything ended`, async () =>
      !isRunning(tester) && started.every(({ pid }) => !isRunning(pid)));
    await runner.stop();
  }));
});

test("files that the runner runs side by side, each in a network namespace of its own, get displays of different numbers", async (t) => {
  const runner = fileURLToPath(new URL("./run", import.meta.url));
  const harness = new URL("./lib/harness.mjs", import.meta.url).href;
  const isolated = spawnSync("unshare", ["-n", "true"], { stdio: "ignore" }).status === 0;
  if (!isolated) {
    t.skip("no network namespace here: the runner runs one file at a time");
    return;
  }
  // Each file starts a display, notes its number and holds it until the other
  // has noted its own, so that both displays are running at the same time.
  const files = ["first", "second"].map((name) => path.join(folder, `${name}.test.mjs`));
  for (const [index, file] of files.entries()) {
    const other = `${files[1 - index]}.display`;
    await writeFile(file, `import { existsSync, writeFileSync } from "node:fs";
      import { test } from "node:test";
      const { startDisplay } = await import(${JSON.stringify(harness)});
      const { waitFor } = await import(${JSON.stringify(new URL("./lib/processes.mjs", import.meta.url).href)});
      test("holds a display", async () => {
        const { display, xvfb } = await startDisplay({ screen: { width: 320, height: 200 } });
        writeFileSync(${JSON.stringify(`${file}.display`)}, display);
        await waitFor("the other file's display", async () => existsSync(${JSON.stringify(other)}), 120_000);
        await xvfb.stop();
      });\n`);
  }
  // Without this test runner's mark, which would make the files' own test
  // runners skip their files.
  const { NODE_TEST_CONTEXT, ...env } = process.env;
  const run = spawnSync(runner, [process.execPath, ...files], { encoding: "utf8", env });
  assert.equal(run.status, 0, run.stdout + run.stderr);
  const displays = files.map((file) => readFileSync(`${file}.display`, "utf8"));
  assert.notEqual(displays[0], displays[1], `both files held display ${displays[0]}`);
});

test("waiting for a child's exit leaves no timer behind once the child has ended", async () => {
  const timers = () => process.getActiveResourcesInfo().filter((name) => name === "Timeout").length;
  const before = timers();
  const child = startChild("true", "true", []);
  assert.deepEqual(await exitWithin(child, 600_000), { code: 0, signal: null });
  // A timer left running would hold this test file open for the whole limit.
  assert.equal(timers(), before);
});
