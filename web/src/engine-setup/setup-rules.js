// What the engine setup dialog shows, worked out from the back end's status
// and progress without touching the page.
export const TRANSLATION_CREDIT = "translated by PLaMo";

const GIB = 1024 ** 3;

// "1.2 GB" for 1306421306 bytes: gigabytes of 1024³ bytes with one decimal,
// in one form for every size.
export function download_size_text(bytes) {
  const value = Number.isFinite(bytes) && bytes > 0 ? bytes : 0;
  return `${(value / GIB).toFixed(1)} GB`;
}

// The dialog's content for one EngineStatus. `t` is the page's text lookup.
// A build without a download source says so before any press and offers
// the user's own choice of an installed engine's folder instead.
export function dialog_content(status, t) {
  const downloadSize = download_size_text(status?.downloadBytes);
  const importBytes = Number(status?.importBytes);
  const importSize = importBytes > 0 ? download_size_text(importBytes) : downloadSize;
  const folder = typeof status?.quenlitFolder === "string" ? status.quenlitFolder : "";
  const hasFolder = folder !== "";
  const canDownload = status?.downloadAvailable !== false;
  let statusText;
  if (hasFolder) statusText = t("「取り込む」を押してください。ディスクを約{0}使います。", importSize);
  else if (canDownload) statusText = t("インターネットから約{0}をダウンロードします。", downloadSize);
  else statusText = t("このアプリには翻訳エンジンをダウンロードする機能がありません。このPCに「Quenlit」があれば、そのフォルダを選ぶと、そこから取り込めます。");
  return {
    importShown: hasFolder,
    source: hasFolder
      ? `${t("「Quenlit」のフォルダが見つかりました。ここからコピーして取り込みます（ダウンロードなし）:")}\n${folder}`
      : "",
    downloadShown: canDownload,
    downloadLabel: t("ダウンロードする（約{0}）", downloadSize),
    downloadPrimary: canDownload && !hasFolder,
    chooseShown: !canDownload,
    choosePrimary: !canDownload && !hasFolder,
    status: statusText,
    installing: status?.running === true,
  };
}

// The bar and status line for one "live-engine://progress" event
// {step, steps, label, done, total}: the fill covers the finished steps and
// the current step's fraction; the percentage drops any part of a percent.
export function progress_view(progress) {
  const done = Number(progress?.done) || 0;
  const total = Number(progress?.total) || 0;
  const step = Number(progress?.step) || 0;
  const steps = Number(progress?.steps) || 0;
  const fraction = total > 0 ? Math.min(1, done / total) : 0;
  const filled = steps > 0 ? ((step - 1 + fraction) / steps) * 100 : 0;
  // From the byte counts, so that 29 of 100 reads 29 and not 28.99….
  const percent = total > 0 ? Math.min(100, Math.floor((done * 100) / total)) : 0;
  return {
    fill: `${filled.toFixed(1)}%`,
    status: `${step}/${steps} ${String(progress?.label ?? "")}… ${percent}%`,
  };
}

// The message of an error object when it has one, else a string error with
// something other than white space, else the fallback.
export function error_message_text(error, fallback) {
  if (error !== null && typeof error === "object" && typeof error.message === "string" && error.message !== "") {
    return error.message;
  }
  if (typeof error === "string" && error.trim() !== "") return error;
  return fallback;
}
