// An installed engine whose servers are the fakes: fake_llama_server as the
// translation server (port 17960) and, for the speech server, a file that is
// never started unless a test starts a session that needs it.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { copyFile, mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { appBinary } from "./harness.mjs";

// Installs under `dataHome` (the XDG_DATA_HOME the application gets);
// answers the environment the fake checks its command line against.
export async function installFakeEngine(dataHome) {
  const root = path.join(dataHome, "com.tovaro.velparo", "live-translate", "data");
  const fake = path.join(path.dirname(path.dirname(appBinary())), "tests", "fakes", "fake_llama_server");
  assert.ok(existsSync(fake), `the fake translation server is built at ${fake}`);
  const server = path.join(root, "engine", "runtime", "llama-test", "llama-server");
  const model = path.join(root, "engine", "models", "plamo.gguf");
  const template = path.join(root, "engine", "templates", "plamo-translate.jinja");
  const speech = path.join(root, "nemotron", "runtime", "nemo", "nemo-speech");
  const speechModel = path.join(root, "nemotron", "models", "nemotron.gguf");
  for (const file of [server, model, template, speech, speechModel]) await mkdir(path.dirname(file), { recursive: true });
  await copyFile(fake, server);
  for (const file of [model, template, speech, speechModel]) await writeFile(file, "x");
  await writeFile(
    path.join(root, "engine", "installation.json"),
    JSON.stringify({ backend: "cpu", llama_server: server, model_path: model, template_path: template, version: 1 }),
  );
  await writeFile(
    path.join(root, "nemotron", "installation.json"),
    JSON.stringify({ backend: "cpu", executable: speech, model: speechModel, version: 1 }),
  );
  return { FAKE_ENGINE_EXPECT_MODEL: model, FAKE_ENGINE_EXPECT_TEMPLATE: template };
}
