// Engine records that are not small plain files. The program reads its own
// engine records, a sibling application's and the download records on the
// main thread as soon as the main page asks for the engine status. With each
// of them replaced by a FIFO, a link to /dev/zero or an oversized file, the
// page still loads, the status is answered, the odd records read as no
// installation and no download, and a sibling with good records (one of them
// reached through a link) is still found.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdir, mkdtemp, readFile, rename, rm, symlink, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";
import { startApp } from "./lib/harness.mjs";
import { makeImportSource } from "./lib/import-source.mjs";

// The largest record the program reads.
const RECORD_LIMIT = 4 << 20;

const kinds = [
  {
    name: "a FIFO",
    async put(file) {
      await rm(file, { force: true });
      execFileSync("mkfifo", [file]);
    },
  },
  {
    name: "a link to /dev/zero",
    async put(file) {
      await rm(file, { force: true });
      await symlink("/dev/zero", file);
    },
  },
  {
    name: "a good record padded past the limit",
    async put(file) {
      const text = await readFile(file, "utf8");
      await writeFile(file, text.padEnd(RECORD_LIMIT + 1, " "));
    },
  },
];

// Download records that would make a download available.
function goodDownloads() {
  const record = (name) => ({ name, url: `http://127.0.0.1:9/${name}`, size: 1, sha256: "0".repeat(64) });
  return JSON.stringify({
    translation_runtime: record("runtime.tar.gz"),
    translation_model: record("model.gguf"),
    speech_runtime: record("speech.tar.gz"),
    speech_model: record("speech.gguf"),
  });
}

for (const kind of kinds) {
  test(`${kind.name} as an engine record: the page loads and the status is answered`, async (t) => {
    const scratch = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-engine-records-"));
    t.after(() => rm(scratch, { recursive: true, force: true }));
    const downloads = path.join(scratch, "engine-downloads.json");
    await writeFile(downloads, goodDownloads());
    await kind.put(downloads);

    let home;
    const app = await startApp({
      env: { ARDEVO_ENGINE_DOWNLOADS: downloads },
      prepare: async (profile) => {
        home = profile.env.HOME;
        // The program's own engines, complete but for the translation record.
        const own = path.join(profile.env.XDG_DATA_HOME, "com.tovaro.velparo", "live-translate");
        await makeImportSource(own, own);
        await kind.put(path.join(own, "data/engine/installation.json"));
        // Two siblings, looked at in this order: one whose speech record is
        // odd, and one whose translation record is a link to a good record.
        const odd = path.join(home, "Quenlit-odd");
        await makeImportSource(odd, "/media/old/Quenlit-odd");
        await kind.put(path.join(odd, "data/nemotron/installation.json"));
        const good = path.join(home, "Quenlit-1.0");
        await makeImportSource(good, "/media/old/Quenlit-1.0");
        await mkdir(path.join(home, "kept"));
        await rename(path.join(good, "data/engine/installation.json"), path.join(home, "kept/engine.json"));
        await symlink(path.join(home, "kept/engine.json"), path.join(good, "data/engine/installation.json"));
      },
    });
    t.after(() => app.stop());

    const answer = await app.call("live_engine_status", { root: null });
    assert.equal(answer.error, undefined);
    assert.deepEqual(
      {
        installed: answer.value.installed,
        quenlitFolder: answer.value.quenlitFolder,
        running: answer.value.running,
        downloadAvailable: answer.value.downloadAvailable,
      },
      { installed: false, quenlitFolder: path.join(home, "Quenlit-1.0"), running: false, downloadAvailable: false },
    );
  });
}
