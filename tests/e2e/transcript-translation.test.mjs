// Translation in the main window through the real application, against the
// fake translation server (fake_llama_server, started by the application as
// its installed llama-server on the fixed port 17960). Run inside a private
// network namespace:
//   unshare -n sh -c 'ip link set lo up && tests/e2e/run build/src/ardevo-e2e tests/e2e/transcript-translation.test.mjs'
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { copyFile, mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { I18N_MODULE, appBinary, startApp } from "./lib/harness.mjs";

let folder;
let app;

// An installed engine whose translation server is the fake.
async function installFakeEngine(dataHome) {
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

before(async () => {
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-translation-"));
  // The profile's data folder is known only once the app runs: the engine
  // goes under a data folder of our own, handed over as XDG_DATA_HOME.
  const dataHome = path.join(folder, "data");
  const expected = await installFakeEngine(dataHome);
  app = await startApp({ env: { XDG_DATA_HOME: dataHome, ...expected } });
});

after(async () => {
  await app?.stop();
  if (folder) await rm(folder, { recursive: true, force: true });
});

async function page(script, args = [], timeoutMs) {
  const answer = await app.evaluate(script, args, timeoutMs);
  assert.equal(answer.error, undefined, answer.error);
  return answer.value;
}

// translate_texts from the page with the events it hears meanwhile.
function translateTexts(texts, options) {
  return page(
    `const [module, texts, options] = args;
     const core = await import(module);
     const events = [];
     const stop = await core.listen("translate-texts://progress", (m) => events.push({ keys: Object.keys(m.payload), ...m.payload }));
     let answer;
     try {
       answer = { value: await core.invoke("translate_texts", { texts, options, root: null }) };
     } catch (error) {
       answer = { error: String(error?.message ?? error) };
     }
     const deadline = Date.now() + 5000;
     while (!events.some((e) => e.done === texts.length) && Date.now() < deadline) {
       await new Promise((r) => setTimeout(r, 20));
     }
     stop();
     return { answer, events };`,
    [I18N_MODULE, texts, options],
    90_000,
  );
}

test("a page call of translate_texts answers in order and reports each text done", async () => {
  const { answer, events } = await translateTexts(["Good morning.", " ", "Um, see you."], {
    form: "polite",
    glossary: [{ source: "morning", target: "朝" }],
    easy: false,
  });
  assert.deepEqual(answer, { value: ["訳:Good morning.", "", "訳:see you."] });
  assert.deepEqual(
    events.map(({ keys, done, total }) => ({ keys, done, total })),
    [0, 1, 2, 3].map((done) => ({ keys: ["done", "total"], done, total: 3 })),
  );
});

test("a text that fails twice leaves an empty line; when every text fails the call fails", async () => {
  const partly = await translateTexts(["one", "[fail] two", "three"], null);
  assert.deepEqual(partly.answer, { value: ["訳:one", "", "訳:three"] });
  const none = await translateTexts(["[fail] one", "[fail] two"], null);
  assert.match(none.answer.error, /^Couldn't translate the texts: /);
  assert.deepEqual(none.events.at(-1), { keys: ["done", "total"], done: 2, total: 2 });
});
