// The engine setup's texts and their English forms; every page that loads
// the setup module takes these into its own text table.
export const ENGINE_SETUP_TEXT_PAIRS = [
  ["翻訳エンジンの準備", "Set up the translation engine"],
  ["日本語に訳すには、翻訳エンジン（PLaMo 翻訳モデルと英語の音声認識）をこのアプリに取り込む必要があります。最初の1回だけです。取り込んだあとは、インターネットなしで、このPCの中で訳します。", "To translate into Japanese, the translation engine (the PLaMo translation model and English speech recognition) needs to be added to this app. This is a one-time step. After that, translation runs on this PC without the internet."],
  ["翻訳モデルは PLaMo Community License、音声認識モデルは NVIDIA Open Model License のもとで使います。", "The translation model is used under the PLaMo Community License and the speech model under the NVIDIA Open Model License."],
  ["取り込む", "Import"],
  ["ダウンロードする", "Download"],
  ["ダウンロードする（約{0}）", "Download (about {0})"],
  ["キャンセル", "Cancel"],
  ["中止", "Stop"],
  ["「Quenlit」のフォルダが見つかりました。ここからコピーして取り込みます（ダウンロードなし）:", "Found a Quenlit folder. The engine will be copied from it (no download):"],
  ["「取り込む」を押してください。ディスクを約{0}使います。", "Press Import. This uses about {0} of disk space."],
  ["インターネットから約{0}をダウンロードします。", "About {0} will be downloaded from the internet."],
  ["このアプリには翻訳エンジンをダウンロードする機能がありません。このPCに「Quenlit」があれば、そのフォルダを選ぶと、そこから取り込めます。", "This app can't download the translation engine. If Quenlit is on this PC, choose its folder to import the engine from it."],
  ["フォルダを選ぶ…", "Choose folder…"],
  ["「Quenlit」のフォルダを選んでください", "Choose the Quenlit folder"],
  ["準備しています…", "Preparing…"],
  ["中止しています…", "Stopping…"],
  ["翻訳エンジンの状態を確認できませんでした", "Couldn't check the translation engine"],
  ["翻訳エンジンを準備できませんでした", "Couldn't set up the translation engine"],
];
