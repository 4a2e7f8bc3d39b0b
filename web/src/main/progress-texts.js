// Status texts of the two background preparations that report progress to
// the page: the playable copy of a file and the ffmpeg download. Texts are
// the Japanese keys; `translate` puts them into the page language.

const MIB = 1048576;

// `PlayableProgress` {mode, percent} -> the status text.
export function playableProgressText({ mode, percent }, translate) {
  const text =
    mode === "encode"
      ? translate("再生できる形式に変換しています（映像を変換するため時間がかかります）")
      : translate("再生できる形式に変換しています");
  const known = typeof percent === "number" && percent >= 0;
  return known ? `${text}… ${Math.floor(percent)}%` : `${text}…`;
}

// `FfmpegProgress` {phase, downloadedBytes, totalBytes} -> what to show:
// {text, clearAfter, final}. A final message (done or failed) is shown only
// when no transcription runs; the others are running progress.
export function ffmpegProgressStatus({ phase, downloadedBytes, totalBytes }, translate) {
  if (phase === "download") {
    const downloaded = Math.round((downloadedBytes ?? 0) / MIB);
    const text =
      typeof totalBytes === "number" && totalBytes > 0
        ? translate("FFmpeg をダウンロード中… {0} / {1} MB", downloaded, Math.round(totalBytes / MIB))
        : translate("FFmpeg をダウンロード中… {0} MB", downloaded);
    return { text, clearAfter: undefined, final: false };
  }
  if (phase === "unpack") {
    return { text: translate("FFmpeg を展開中…"), clearAfter: undefined, final: false };
  }
  if (phase === "done") {
    return { text: translate("FFmpeg の準備ができました"), clearAfter: 2200, final: true };
  }
  return { text: translate("FFmpeg のダウンロードに失敗しました"), clearAfter: 5000, final: true };
}
