// An installed engine whose servers are the fakes: fake_llama_server as the
// translation server (port 17960) and, for the speech server, either
// fake_speech_server (port 17964) or a file that is never started unless a
// test starts a session that needs it.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { copyFile, mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { appBinary } from "./harness.mjs";

// The installed files under `dataHome` (the XDG_DATA_HOME the application gets).
export function fakeEnginePaths(dataHome) {
  const root = path.join(dataHome, "com.tovaro.velparo", "live-translate", "data");
  return {
    root,
    server: path.join(root, "engine", "runtime", "llama-test", "llama-server"),
    model: path.join(root, "engine", "models", "plamo.gguf"),
    template: path.join(root, "engine", "templates", "plamo-translate.jinja"),
    speech: path.join(root, "nemotron", "runtime", "nemo", "nemo-speech"),
    speechModel: path.join(root, "nemotron", "models", "nemotron.gguf"),
  };
}

function builtFake(name) {
  const fake = path.join(path.dirname(path.dirname(appBinary())), "tests", "fakes", name);
  assert.ok(existsSync(fake), `the fake server is built at ${fake}`);
  return fake;
}

// Installs under `dataHome`; with `speechServer` the speech server is the
// fake one. Answers the environment the fakes check their command lines against.
export async function installFakeEngine(dataHome, { speechServer = false } = {}) {
  const { root, server, model, template, speech, speechModel } = fakeEnginePaths(dataHome);
  for (const file of [server, model, template, speech, speechModel]) await mkdir(path.dirname(file), { recursive: true });
  await copyFile(builtFake("fake_llama_server"), server);
  if (speechServer) await copyFile(builtFake("fake_speech_server"), speech);
  else await writeFile(speech, "x");
  for (const file of [model, template, speechModel]) await writeFile(file, "x");
  await writeFile(
    path.join(root, "engine", "installation.json"),
    JSON.stringify({ backend: "cpu", llama_server: server, model_path: model, template_path: template, version: 1 }),
  );
  await writeFile(
    path.join(root, "nemotron", "installation.json"),
    JSON.stringify({ backend: "cpu", executable: speech, model: speechModel, version: 1 }),
  );
  return {
    FAKE_ENGINE_EXPECT_MODEL: model,
    FAKE_ENGINE_EXPECT_TEMPLATE: template,
    ...(speechServer ? { FAKE_SPEECH_EXPECT_MODEL: speechModel } : {}),
  };
}
