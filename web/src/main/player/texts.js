// Texts of the player controls that the page text table merges in, as
// [Japanese, English] pairs.
export const PLAYER_TEXT_PAIRS = [
  ["保存領域がいっぱいのため、設定や再生位置を保存できませんでした", "Couldn't save settings or the playback position because the page's storage is full"],
  ["設定や再生位置を保存できませんでした", "Couldn't save settings or the playback position"],
];
