// The real translation engine of the tests, laid out as the sibling
// application's folder for the program's own import: llama-server built with
// the tests, a model from tools/make_test_llama_model that answers every
// chat request with MODEL_ANSWER at once, and the shipped chat template.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { chmod, copyFile, mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { appBinary } from "./harness.mjs";

export const MODEL_ANSWER = "訳文";

// The environment the program passes on to the server: one thread, since by
// default the server takes every core and, on a busy machine, its threads
// wait on each other for seconds per token even with this tiny model.
export const SERVER_ENV = { LLAMA_ARG_THREADS: "1" };

const repository = fileURLToPath(new URL("../../..", import.meta.url));

export async function layOutRealEngine(folder) {
  const built = path.join(path.dirname(path.dirname(appBinary())), "_deps", "llama-server", "build", "bin", "llama-server");
  assert.ok(existsSync(built), `llama-server is built at ${built}`);
  const files = {
    server: path.join(folder, "data", "engine", "runtime", "llama-cpu", "llama-server"),
    model: path.join(folder, "data", "engine", "models", "plamo.gguf"),
    template: path.join(folder, "data", "engine", "templates", "plamo-translate.jinja"),
    speech: path.join(folder, "data", "nemotron", "runtime", "nemo", "bin", "nemo-speech"),
    speechModel: path.join(folder, "data", "nemotron", "models", "nemotron.gguf"),
  };
  for (const file of Object.values(files)) await mkdir(path.dirname(file), { recursive: true });
  await copyFile(built, files.server);
  execFileSync(path.join(repository, "tools", "make_test_llama_model"), [files.model]);
  await copyFile(path.join(repository, "resources", "plamo-translate.jinja"), files.template);
  await writeFile(files.speech, "#!/bin/sh\nexit 1\n");
  await chmod(files.speech, 0o755);
  await writeFile(files.speechModel, "n");
  await writeFile(
    path.join(folder, "data", "engine", "installation.json"),
    JSON.stringify({ backend: "cpu", llama_server: files.server, model_path: files.model, template_path: files.template, version: 1 }),
  );
  await writeFile(
    path.join(folder, "data", "nemotron", "installation.json"),
    JSON.stringify({ backend: "cpu", executable: files.speech, model: files.speechModel, version: 1 }),
  );
}
