// Progress of the ffmpeg download on the status line, or in the
// transcription dialog while a transcription runs.
import { translateText } from "../i18n/index.js";
import { listen } from "../shell/core.js";
import { askPageHooks } from "./page-hooks.js";
import { ffmpegProgressStatus } from "./progress-texts.js";
import { setStatus } from "./status-line.js";

export function listenFfmpegProgress() {
  return listen("ffmpeg-progress", ({ payload }) => {
    const { text, clearAfter, final } = ffmpegProgressStatus(payload ?? {}, translateText);
    if (final) {
      if (!askPageHooks("transcription-running")) setStatus(text, clearAfter);
      return;
    }
    if (!askPageHooks("ffmpeg-progress", text)) setStatus(text);
  }).catch(() => {});
}
