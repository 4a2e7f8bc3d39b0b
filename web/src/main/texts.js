// The main page's Japanese texts and their English forms. The page is written
// in Japanese; in English each text is looked up here by its exact Japanese
// form (a script's argument, or markup text with surrounding white space
// removed).
// Kept as a list of pairs so that a repeated key is caught by the tests
// instead of silently replacing an earlier pair.
import { ENGINE_SETUP_TEXT_PAIRS } from "../engine-setup/index.js";
import { BROWSER_TEXT_PAIRS } from "./browser/texts.js";
import { IMAGE_TOOL_TEXT_PAIRS } from "./image-tools/texts.js";
import { PLAYER_TEXT_PAIRS } from "./player/texts.js";
import { SENTENCE_TEXT_PAIRS } from "./sentences/texts.js";
import { STUDY_TEXT_PAIRS } from "./study/texts.js";
import { TRANSCRIPT_TEXT_PAIRS } from "./transcript/texts.js";
import { TRANSLATION_TEXT_PAIRS } from "./translation/texts.js";
import { UPSCALE_TEXT_PAIRS } from "./upscale/texts.js";

const OWN_TEXT_PAIRS = [
  // Window buttons, back button and job chip
  ["最小化", "Minimize"],
  ["最大化", "Maximize"],
  ["元のサイズに戻す", "Restore"],
  ["閉じる", "Close"],
  ["一覧に戻る", "Back to the list"],
  ["中止", "Stop"],
  ["中止しています…", "Stopping…"],

  // Settings dialog and the button that opens it
  ["設定", "Settings"],
  ["Discord の連携", "Discord connection"],
  ["Slack の連携", "Slack connection"],
  ["メニュー", "Menu"],
  ["言語", "Language"],
  ["日本語", "Japanese"],
  ["英語", "English"],
  ["背景", "Background"],
  ["黒", "Black"],
  ["白", "White"],
  ["背景を透かす（すりガラス）", "See-through background (frosted glass)"],
  ["隠しファイル", "Hidden files"],
  ["表示", "Show"],
  ["非表示", "Hide"],
  ["学習記録の連携", "Study log destinations"],
  ["音声の画面の「学習を記録」から、今日の学習時間を送ります。入れた URL はこのPCの中だけに保存します。", "Use \"Log study\" on the audio screen to send today's study time. URLs are stored only on this PC."],
  ["Discord の Webhook URL", "Discord webhook URL"],
  ["Slack の Webhook URL", "Slack webhook URL"],
  ["Discord にテスト投稿", "Test Discord"],
  ["Slack にテスト投稿", "Test Slack"],
  ["ウィンドウサイズ", "Window size"],
  ["小（960 × 640）", "Small (960 × 640)"],
  ["標準（1280 × 860）", "Standard (1280 × 860)"],
  ["大（1600 × 900）", "Large (1600 × 900)"],
  ["特大（1920 × 1080）", "Extra large (1920 × 1080)"],
  ["現在のウィンドウサイズ", "Current window size"],
  ["枠をドラッグしてから「現在のウィンドウサイズ」を選ぶと、その大きさを起動時に使えます", "Resize the window by dragging its edges, then choose \"Current window size\" to use that size at startup"],
  ["適用", "Apply"],

  // Window size messages
  ["現在のウィンドウサイズ（{0} × {1}）", "Current window size ({0} × {1})"],
  ["ウィンドウサイズを選んでください", "Choose a window size"],
  ["現在のウィンドウサイズを取得できませんでした", "Couldn't get the current window size"],
  ["起動時サイズを {0} × {1} に保存しました", "Saved {0} × {1} as the startup size"],
  ["ウィンドウサイズ（{0}）はアプリ版でのみ変更できます", "The window size ({0}) can only be changed in the desktop app"],
  ["ウィンドウサイズを {0} に変更しました", "Window size changed to {0}"],
  ["ウィンドウサイズを変更できませんでした", "Couldn't change the window size"],

  // Playback-bar menu (playback mode, playback bar, shortcuts)
  ["ハンバーガーメニュー", "Menu"],
  ["再生モード", "Playback mode"],
  ["通常モード", "Normal mode"],
  ["学習モード", "Study mode"],
  ["学習モードでは、文の一覧・メモ・細かい再生位置の操作が使えます。", "Study mode unlocks the sentence list, memo, and finer playback-position controls."],
  ["再生バーの表示方法", "How the playback bar is shown"],
  ["常に下に表示", "Always show below the video"],
  ["ホバーしたときだけ動画の上に表示", "Show over the video only while hovering"],
  ["再生中はマウスが画面内にあるときだけ出ます。マウスが画面の外に出ると隠れ、動画がその分広くなります。", "While playing, the bar appears only while the pointer is inside the window. It hides when the pointer leaves, and the video uses that space."],
  ["ショートカットの設定", "Shortcut settings"],
  ["動画・音声の再生中に、下のボタンをキーで操作します。枠を押してから、割り当てたいキーを押してください。Backspace で解除します。", "While a video or audio is playing, the buttons below can be used from the keyboard. Click a box, then press the key you want. Backspace clears it."],
  ["未設定", "Not set"],
  ["キーを押してください", "Press a key"],
  ["Ctrl や Alt を含まないキーを押してください", "Press a key without Ctrl or Alt"],

  // Stage and controls footer
  ["再生画面", "Player"],
  ["再生 / 一時停止", "Play / Pause"],
  ["再生位置", "Playback position"],
  ["一時停止", "Pause"],
  ["再生", "Play"],
  ["ミュート解除", "Unmute"],
  ["ミュート", "Mute"],
  ["音量", "Volume"],
  ["全画面を終了", "Exit full screen"],
  ["全画面", "Full screen"],
  ["ファイルが選択されていません", "No file selected"],

  // Opening and playing
  ["ファイルを選択してください…", "Choose a file…"],
  ["ファイルを開く", "Open file"],
  ["別窓でファイルを開く", "Open file in new window"],
  ["別窓で開くはアプリ版でのみ使えます。", "Opening in a new window is only available in the desktop app."],
  ["別窓を開けませんでした。", "Couldn't open a new window."],
  ["この形式は開けません。動画・音声・画像ファイルを指定してください。", "This format can't be opened. Choose a video, audio, or image file."],
  ["ファイルを開けませんでした。", "Couldn't open the file."],
  ["前回の位置から再生します", "Resuming from where you left off"],
  ["この画像は表示できません（形式未対応の可能性があります）。", "This image can't be displayed (the format may not be supported)."],
  ["未保存の変更を破棄しますか？", "Discard unsaved changes?"],
  ["前回の続き", "Pick up where you left off"],
  ["閉じる（次に起動するまで表示しません）", "Close (hidden until the app starts again)"],
  ["動画・音声・画像を開くか、ここにドロップしてください", "Open a video, audio, or image file, or drop it here"],
  ["動画（MP4・MOV・MKV・AVI・WMV など）・音声（MP3・M4A・WAV・FLAC・WMA など）・画像（JPEG・PNG・WebP・GIF・SVG・HEIC・AVIF）", "Video (MP4, MOV, MKV, AVI, WMV…), audio (MP3, M4A, WAV, FLAC, WMA…), images (JPEG, PNG, WebP, GIF, SVG, HEIC, AVIF)"],
  ["このファイルは再生できませんでした。", "Couldn't play this file."],
  ["この形式はそのままでは再生できないため、再生できる形式に変換しています…", "This format can't be played as is, so it's being converted to one that can…"],
  ["再生できる形式に変換しています", "Converting to a playable format"],
  ["再生できる形式に変換しています（映像を変換するため時間がかかります）", "Converting to a playable format (re-encoding the picture takes a while)"],
  ["再生を開始できませんでした。", "Couldn't start playback."],
  ["全画面表示に切り替えられませんでした。", "Couldn't switch to full screen."],
  ["FFmpeg をダウンロード中… {0} / {1} MB", "Downloading FFmpeg… {0} / {1} MB"],
  ["FFmpeg をダウンロード中… {0} MB", "Downloading FFmpeg… {0} MB"],
  ["FFmpeg を展開中…", "Unpacking FFmpeg…"],
  ["FFmpeg の準備ができました", "FFmpeg is ready"],
  ["FFmpeg のダウンロードに失敗しました", "Couldn't download FFmpeg"],

  // Loops, reverse play and the waveform of the seek rows
  ["全体ループをオンにしました", "Loop is on"],
  ["全体ループをオフにしました", "Loop is off"],
  ["ループ始点 A を設定（{0}）。終点で再度押してください", "Loop start A set ({0}). Press again at the end point"],
  ["始点と異なる位置で終点を指定してください", "Set the end point at a different position from the start"],
  ["一部ループを開始（{0} 〜 {1}）", "A-B loop started ({0} – {1})"],
  ["一部ループを解除しました", "A-B loop cleared"],
  ["ループ始点 {0}", "Loop start {0}"],
  ["ループ終点 {0}", "Loop end {0}"],
  ["クリックで移動", "click to jump"],
  ["クリックで移動 / 右クリックで解除", "click to jump / right-click to clear"],
  ["{0}（{1}）", "{0} ({1})"],
  ["全体ループをオフ", "Turn off loop"],
  ["全体をループ", "Loop"],
  ["全体ループをオフ (L)", "Turn off loop (L)"],
  ["全体をループ (L)", "Loop (L)"],
  ["一部ループを解除", "Clear A-B loop"],
  ["一部ループを解除 (A)", "Clear A-B loop (A)"],
  ["ループ終点を設定", "Set loop end"],
  ["ループ終点を設定 (A)", "Set loop end (A)"],
  ["一部をループ", "A-B loop"],
  ["一部をループ: 始点→終点を指定 (A)", "A-B loop: set start → end (A)"],
  ["後戻り再生中", "Reversing"],
  ["後戻り再生中（{0}倍速）", "Reversing ({0}×)"],
  ["先頭まで戻りました", "Reached the beginning"],
  ["波形を解析しています…", "Analyzing waveform…"],
  ["FFmpeg で波形を解析しています…", "Analyzing waveform with FFmpeg…"],
  ["波形の解析に失敗しました", "Couldn't analyze the waveform"],
  ["波形を表示しました", "Waveform ready"],

  // Markers
  ["目印を付ける", "Add marker"],
  ["目印を付ける (B)", "Add marker (B)"],
  ["目印を削除しました（{0}）", "Marker removed ({0})"],
  ["目印を付けました（{0}）", "Marker added ({0})"],
  ["{0} へ移動（右クリックで削除）", "Jump to {0} (right-click to remove)"],
  ["{0} の目印", "Marker at {0}"],
  ["{0} へ移動", "Jump to {0}"],
  ["{0} の目印を削除", "Remove marker at {0}"],
  ["削除", "Delete"],

  // Toolbar
  ["ツールバー", "Toolbar"],
  ["ボタンの出し入れ", "Customize buttons"],
  ["追加できるボタン（下の枠へ追加／枠内で並べ替え／ここへドロップで削除）", "Available buttons (drag into the bar below to add, reorder within it, drop here to remove)"],
  ["幅が狭いため {0} 個のボタンをしまいました", "Hid {0} buttons because the window is too narrow"],
  ["ドラッグで追加・削除・並べ替えができます", "Drag to add, remove, or reorder buttons"],
  ["ボタン配置を保存しました", "Button layout saved"],
  ["これ以上ボタンを置けません。ウィンドウを広げるか、別のボタンを外してください", "No room for more buttons. Widen the window or remove another button"],
  ["3秒戻る", "Back 3 seconds"],
  ["5秒戻る", "Back 5 seconds"],
  ["10秒戻る", "Back 10 seconds"],
  ["30秒戻る", "Back 30 seconds"],
  ["1分戻る", "Back 1 minute"],
  ["3分戻る", "Back 3 minutes"],
  ["5分戻る", "Back 5 minutes"],
  ["5秒進む", "Forward 5 seconds"],
  ["10秒進む", "Forward 10 seconds"],
  ["30秒進む", "Forward 30 seconds"],
  ["1分進む", "Forward 1 minute"],
  ["3分進む", "Forward 3 minutes"],
  ["5分進む", "Forward 5 minutes"],
  ["0.5倍速", "0.5× speed"],
  ["0.67倍速", "0.67× speed"],
  ["0.75倍速", "0.75× speed"],
  ["0.8倍速", "0.8× speed"],
  ["1.2倍速", "1.2× speed"],
  ["1.5倍速", "1.5× speed"],
  ["2倍速", "2× speed"],
  ["3倍速", "3× speed"],
  ["4倍速", "4× speed"],
  ["後戻り", "Reverse"],
  ["前の曲", "Previous track"],
  ["次の曲", "Next track"],
  ["シャッフル", "Shuffle"],
  ["同じフォルダからランダム再生", "Play randomly from the same folder"],
  ["トリミング", "Trim"],
  ["トリミング: 始点→終点→書き出し (T)", "Trim: start → end → export (T)"],
  ["画像検索", "Image search"],
  ["スクリーンショット", "Screenshot"],
  ["スクリーンショット (S)", "Screenshot (S)"],
  ["高画質化", "Upscale"],
  ["文字起こし", "Transcribe"],
  ["メモ", "Memo"],
  ["メモは音声の再生中に使えます", "Memo is available while audio is playing"],

  // Buttons of the main page that open the other windows
  ["ライブ配信同時翻訳", "Live stream translation"],
  ["PCで再生中の英語を日本語にリアルタイムで訳します", "Translates English playing on your PC into Japanese in real time"],
  ["ライブ翻訳を開けませんでした", "Couldn't open live translation"],
  ["YouTubeで学習", "Study with YouTube"],
  ["YouTube の英語の動画を、字幕の一覧と日本語訳を見ながら学習します", "Study English YouTube videos with the caption list and Japanese translation"],
  ["YouTubeの画面を開けませんでした", "Couldn't open YouTube"],
  ...PLAYER_TEXT_PAIRS,
  ...SENTENCE_TEXT_PAIRS,
  ...STUDY_TEXT_PAIRS,
  ...BROWSER_TEXT_PAIRS,
  ...IMAGE_TOOL_TEXT_PAIRS,
  ...UPSCALE_TEXT_PAIRS,
  ...TRANSCRIPT_TEXT_PAIRS,
  ...TRANSLATION_TEXT_PAIRS,
];

// The engine setup's texts, less those the page has already (the same words
// on the page's own buttons).
const ownKeys = new Set(OWN_TEXT_PAIRS.map(([ja]) => ja));
export const MAIN_PAGE_TEXT_PAIRS = [
  ...OWN_TEXT_PAIRS,
  ...ENGINE_SETUP_TEXT_PAIRS.filter(([ja]) => !ownKeys.has(ja)),
];

// Japanese text -> English text.
export const mainPageTexts = Object.freeze(Object.fromEntries(MAIN_PAGE_TEXT_PAIRS));
