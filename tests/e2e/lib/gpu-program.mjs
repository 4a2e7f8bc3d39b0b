// The GPU transcription program in the end-to-end tests: the fake one built
// with the tests, and a copy of the test program with no real GPU program
// beside it, so that the application looks for the program in its runtime
// folder (and downloads it there).
import { chmod, copyFile, mkdir } from "node:fs/promises";
import path from "node:path";
import { appBinary } from "./harness.mjs";

export function fakeGpuProgram() {
  return path.join(path.dirname(path.dirname(appBinary())), "tests", "fakes", "fake_gpu_program");
}

// Copies the test program into `folder`/app and answers the copy's path.
export async function appWithoutGpuProgram(folder) {
  const binary = path.join(folder, "app", "ardevo-e2e");
  await mkdir(path.dirname(binary), { recursive: true });
  await copyFile(appBinary(), binary);
  await chmod(binary, 0o755);
  return binary;
}
