// The file browser's buttons that open the live translation window and the
// YouTube study window; inside the shell only.
import { translateText } from "../../i18n/index.js";
import { inDesktopShell, invoke } from "../../shell/core.js";
import { requireElement } from "../dom.js";
import { errorText } from "../error-text.js";
import { setStatus } from "../status-line.js";

const YOUTUBE_FAILURE_MS = 6000;

async function openLiveTranslation() {
  if (!inDesktopShell()) return;
  try {
    await invoke("open_live_translate_window", {});
  } catch (error) {
    setStatus(errorText(error, translateText("ライブ翻訳を開けませんでした")));
  }
}

async function openYoutubeStudy() {
  if (!inDesktopShell()) return;
  try {
    await invoke("open_youtube_study_window", { url: null });
  } catch (error) {
    setStatus(errorText(error, translateText("YouTubeの画面を開けませんでした")), YOUTUBE_FAILURE_MS);
  }
}

export function initLaunchers() {
  requireElement("#live-translate-button").addEventListener("click", openLiveTranslation);
  requireElement("#youtube-study-button").addEventListener("click", openYoutubeStudy);
}
