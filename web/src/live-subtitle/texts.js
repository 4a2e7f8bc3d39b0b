// The subtitle window's texts: Japanese in the page, English here.
export const liveSubtitleTexts = Object.freeze({
  字幕ウィンドウ: "Subtitle window",
  ここに訳が出ます: "Translations appear here",
  英語の原文を表示: "Show the English original",
  文字を小さく: "Smaller text",
  文字を大きく: "Larger text",
  閉じる: "Close",
  訳せませんでした: "Couldn't translate",
});
