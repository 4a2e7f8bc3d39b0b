// The shipped program carries no test-only code: started with every
// test-only switch set it starts normally, and every stand-in command of the
// test program is refused instead of answered. The test program, started the
// same way, answers them (so the refusal is not the harness's doing).
import assert from "node:assert/strict";
import { mkdtemp, readdir, readFile, rm, writeFile } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { test } from "node:test";
import { appBinary, shippedBinary, startApp } from "./lib/harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));

// The stand-in command names, read from the test program's source so that a
// new stand-in is covered without touching this file.
async function standInNames() {
  const source = await readFile(path.join(here, "program", "e2e_commands.cpp"), "utf8");
  const names = [...new Set(source.match(/"e2e_[a-z_]+"/g).map((quoted) => quoted.slice(1, -1)))];
  assert.ok(names.length >= 2, `stand-in names not found: ${names}`);
  return names;
}

// The environment variables only the test program reads, from its sources.
async function testOnlyVariables() {
  const folder = path.join(here, "program");
  const names = new Set();
  for (const file of await readdir(folder)) {
    if (!/\.(h|cpp)$/.test(file)) continue;
    const source = await readFile(path.join(folder, file), "utf8");
    for (const quoted of source.match(/"ARDEVO_[A-Z0-9_]+"/g) ?? []) names.add(quoted.slice(1, -1));
  }
  assert.ok(names.size >= 10, `variable names not found: ${[...names]}`);
  return [...names];
}

test("the shipped program holds no ARDEVO_ name at all, the test program each of its switches", async () => {
  const shipped = await readFile(shippedBinary());
  const testProgram = await readFile(appBinary());
  const found = shipped.indexOf("ARDEVO_");
  assert.equal(found, -1, `the shipped program holds ${shipped.subarray(found, found + 48).toString("latin1")}`);
  for (const name of await testOnlyVariables()) {
    assert.equal(testProgram.includes(name), true, `${name} is not in the test program`);
  }
});

// Every value of each test-only switch that changes the test program.
const TEST_ONLY_SWITCHES = [{ ARDEVO_TEST_FAIL_CONFIG: "1" }, { ARDEVO_TEST_FAIL_CONFIG: "throw" }];

// Harmless arguments for each stand-in: the call must reach the command.
const ARGUMENTS = {
  e2e_emit_event: { event: "shipped-check", payload: {} },
  e2e_emit_from_worker: { event: "shipped-check", count: 1 },
  e2e_open_window: { label: "shipped-check", webviewLabel: "shipped-check", url: "index.html" },
};

for (const env of TEST_ONLY_SWITCHES) {
  test(`the shipped program starts normally with ${JSON.stringify(env)} and refuses every stand-in command`, async () => {
    const app = await startApp({ binary: shippedBinary(), env });
    try {
      for (const name of await standInNames()) {
        assert.deepEqual(await app.call(name, ARGUMENTS[name] ?? {}), {
          error: `Command ${name} not allowed by ACL`,
        });
      }
      assert.deepEqual(await app.call("take_open_paths"), { value: [] });
      assert.ok(!app.app.output.includes("ardevo e2e"), app.app.output);
    } finally {
      await app.stop();
    }
  });
}

test("the test program answers every stand-in command", async () => {
  const app = await startApp();
  try {
    for (const name of await standInNames()) {
      assert.deepEqual(await app.call(name, ARGUMENTS[name] ?? {}), { value: null }, name);
    }
  } finally {
    await app.stop();
  }
});

// A switch changes what the test program answers and leaves the shipped one
// on its own records.
test("the engine download records switch reaches the test program only", async () => {
  const folder = await mkdtemp(path.join(os.tmpdir(), "ardevo-switch-"));
  const records = path.join(folder, "downloads.json");
  await writeFile(records, JSON.stringify({
    translation_runtime: { size: 1 }, translation_model: { size: 2 },
    speech_runtime: { size: 3 }, speech_model: { size: 4 },
  }));
  const env = { ARDEVO_ENGINE_DOWNLOADS: records };
  try {
    for (const [binary, expected] of [[appBinary(), true], [shippedBinary(), false]]) {
      const app = await startApp({ binary, env });
      try {
        const status = await app.call("live_engine_status", { root: null });
        assert.equal(status.value.downloadBytes === 10, expected, `${binary}: ${JSON.stringify(status)}`);
      } finally {
        await app.stop();
      }
    }
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
});
