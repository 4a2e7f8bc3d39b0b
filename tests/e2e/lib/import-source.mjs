// A folder holding a complete engine installation, as another copy of the
// program leaves it: the import source of the engine setup. Its records name
// paths under `oldRoot`, where the folder used to be, so an import must take
// the files from where they are now.
import { chmod, mkdir, writeFile } from "node:fs/promises";
import path from "node:path";

export async function makeImportSource(folder, oldRoot) {
  const files = {
    "data/engine/runtime/llama-cpu/llama-server": "#!/bin/sh\n",
    "data/engine/runtime/llama-cpu/libllama.so": "x".repeat(3 << 20),
    "data/engine/models/plamo.gguf": "m".repeat(2 << 20),
    "data/engine/templates/plamo-translate.jinja": "{{ bos_token }}",
    "data/nemotron/runtime/nemo/bin/nemo-speech": "#!/bin/sh\n",
    "data/nemotron/models/nemotron.gguf": "n".repeat(1 << 20),
  };
  for (const [name, text] of Object.entries(files)) {
    await mkdir(path.dirname(path.join(folder, name)), { recursive: true });
    await writeFile(path.join(folder, name), text);
  }
  await chmod(path.join(folder, "data/engine/runtime/llama-cpu/llama-server"), 0o755);
  await writeFile(
    path.join(folder, "data/engine/installation.json"),
    JSON.stringify({
      backend: "cpu",
      llama_server: `${oldRoot}/data/engine/runtime/llama-cpu/llama-server`,
      model_path: `${oldRoot}/data/engine/models/plamo.gguf`,
      template_path: `${oldRoot}/data/engine/templates/plamo-translate.jinja`,
      version: 1,
    }),
  );
  await writeFile(
    path.join(folder, "data/nemotron/installation.json"),
    JSON.stringify({
      backend: "cpu",
      executable: `${oldRoot}/data/nemotron/runtime/nemo/bin/nemo-speech`,
      model: `${oldRoot}/data/nemotron/models/nemotron.gguf`,
      version: 1,
    }),
  );
}
