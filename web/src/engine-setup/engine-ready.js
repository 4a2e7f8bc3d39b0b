// Whether the translation engines are installed, asked once per page until
// they are. Where the page offers no setup of its own, a missing engine is
// reported through the error callback with the back end's own advice.
import { translateText } from "../i18n/index.js";
import { errorText } from "../main/error-text.js";
import { inDesktopShell, invoke } from "../shell/core.js";

let known = false;

export async function ensureTranslationEngine(root, onError) {
  if (known || !inDesktopShell()) return true;
  let status;
  try {
    status = await invoke("live_engine_status", { root: root ?? null });
  } catch (error) {
    onError?.(errorText(error, translateText("翻訳エンジンの状態を確認できませんでした")));
    return false;
  }
  if (status?.installed === true) {
    known = true;
    return true;
  }
  onError?.(translateText("翻訳エンジンが準備されていません。音声の画面で「日本語に訳す」を押すと、翻訳エンジンを準備できます。"));
  return false;
}
