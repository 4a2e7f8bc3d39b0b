// Whether the translation engines are installed before a start: asked once
// per page, answered true outside the desktop shell. When they are missing
// the start goes ahead, and the start command reports the back end's own
// text on how to set them up.
import { translateText } from "../i18n/index.js";
import { inDesktopShell, invoke } from "../shell/core.js";
import { errorText } from "../main/error-text.js";

let knownInstalled = false;

export async function ensureTranslationEngine(root, onError) {
  if (knownInstalled || !inDesktopShell()) return true;
  let status;
  try {
    status = await invoke("live_engine_status", { root });
  } catch (error) {
    onError(errorText(error, translateText("翻訳エンジンの状態を確認できませんでした")));
    return false;
  }
  if (status?.installed === true) knownInstalled = true;
  return true;
}
