// Reading and writing the companions of a media file X.ext (X.txt, X.srt,
// X.ja.srt) through the back end.
import { translateText } from "../../i18n/index.js";
import { inDesktopShell, invoke } from "../../shell/core.js";
import { errorText } from "../error-text.js";
import { setStatus } from "../status-line.js";
import { noteWrittenFile } from "./written-files.js";

function sidecar(answer) {
  return { found: answer?.found === true, text: String(answer?.text ?? "") };
}

// {found, text}; a failed read rejects with its message.
export async function readCompanionResult(path) {
  return sidecar(await invoke("read_sidecar_text", { path }));
}

// {found, text}, or null outside the shell or when the read fails.
export async function readCompanion(path) {
  if (!inDesktopShell()) return null;
  try {
    return await readCompanionResult(path);
  } catch {
    return null;
  }
}

// Answers whether the file was written; a failure is shown in the status
// line. The lists that show the file's folder learn of a written file.
export async function writeCompanion(path, text) {
  if (!inDesktopShell()) return false;
  try {
    await invoke("write_sidecar_text", { path, contents: text });
  } catch (error) {
    setStatus(errorText(error, translateText("テキストファイルを保存できません")));
    return false;
  }
  await noteWrittenFile(path);
  return true;
}
