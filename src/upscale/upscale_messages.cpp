/*
 * Builds every user-facing text of the upscale room as a Japanese and English pair through
 * `bilingual` from core/messages. The `cause` variants call the three-argument `pair`, which
 * appends the failed operation's description once, after the whole pair. Counts go in through
 * `std::to_string`, and disk sizes through `gib`. `state_missing` is the only text returned bare,
 * without pairing. Each function builds a fresh string on every call, and none shares state with
 * another.
 */
#include "upscale/upscale_messages.h"

#include <cstring>

#include "core/messages.h"

namespace ardevo::upscale_text {
namespace {

// Two-language text with nothing after it. Every fixed message here goes through this overload, so
// they all share `bilingual`'s layout.
std::string pair(std::string_view japanese, std::string_view english) {
  return bilingual(japanese, english);
}

// `cause` is attached once, after both languages, and is not translated. For example,
// `download_failed("timeout")` yields the paired prefix followed by "timeout".
std::string pair(std::string_view japanese, std::string_view english, std::string_view cause) {
  return bilingual(japanese, english) + std::string(cause);
}

// Formats a byte count as gibibytes with one decimal, rounded to the nearest tenth rather than cut
// off.
std::string gib(std::uint64_t bytes) {
  // Counts tenths of a GiB: the bytes are multiplied by 10, half a GiB (1 << 29) is added for
  // rounding, and the result is shifted down by 30. For 1 GiB that gives 10, shown as "1.0 GiB".
  // For 1,555,200,000 bytes, 15,552,000,000 + 536,870,912 = 16,088,870,912, which shifts to 14,
  // shown as "1.4 GiB".
  const std::uint64_t tenths = (bytes * 10 + (std::uint64_t{1} << 29)) >> 30;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " GiB";
}

}  // namespace

std::string no_gpu() {
  return pair("GPUが搭載されていないためこの機能は使用できません",
              "This feature isn't available because no GPU was found");
}
std::string transcription_running() {
  return pair("文字起こしの実行中は高画質化できません",
              "You can't upscale while a transcription is running");
}
std::string unsupported_model() { return pair("未対応のモデルです", "Unsupported model"); }
std::string x4plus_scale_only() {
  return pair("x4plus の倍率は 4 のみです", "x4plus supports only 4× scale");
}
std::string animevideov3_scales_only() {
  return pair("animevideov3 の倍率は 2 / 3 / 4 のみです",
              "animevideov3 supports only 2×, 3×, or 4× scale");
}
std::string already_running() {
  return pair("すでに高画質化を実行中です", "Upscaling is already running");
}
std::string canceled() { return pair("キャンセルされました", "Canceled"); }
// The only text not passed through `pair`, so both languages see the same single word.
std::string state_missing() { return "state"; }
std::string internal_state_missing() {
  return pair("内部状態が初期化されていません", "Internal state isn't initialized");
}

std::string app_data_unavailable(std::string_view cause) {
  return pair("アプリデータフォルダを取得できません: ", "Couldn't get the app data folder: ", cause);
}
std::string runtime_folder_failed(std::string_view cause) {
  return pair("ランタイムフォルダを作成できません: ", "Couldn't create the runtime folder: ", cause);
}
std::string downloading_engine() {
  return pair("高画質化エンジンをダウンロードしています…", "Downloading the upscaling engine…");
}
std::string downloading_label() {
  return pair("エンジンをダウンロード中…", "Downloading engine…");
}
std::string download_folder_failed(std::string_view cause) {
  return pair("ダウンロード先を作成できません: ", "Couldn't create the download folder: ", cause);
}
std::string http_client_failed(std::string_view cause) {
  return pair("HTTP クライアントを作成できません: ", "Couldn't create the HTTP client: ", cause);
}
std::string download_failed(std::string_view cause) {
  return pair("ダウンロードに失敗しました: ", "Download failed: ", cause);
}
std::string file_create_failed(std::string_view cause) {
  return pair("ファイルを作成できません: ", "Couldn't create the file: ", cause);
}
std::string download_failed_partway(std::string_view cause) {
  return pair("ダウンロード中に失敗しました: ", "Download failed partway: ", cause);
}
// `received` and `total` are raw byte counts, printed in full rather than converted to MiB or GiB.
std::string download_ended_early(std::uint64_t received, std::uint64_t total) {
  const std::string counts = std::to_string(received) + " / " + std::to_string(total);
  // Nests one pair as the cause of another. The outer "failed partway" prefix comes first, then an
  // inner two-language sentence that repeats the same "received / total" counts in each language.
  return pair("ダウンロード中に失敗しました: ", "Download failed partway: ",
              pair("ダウンロードが途中で終わりました (" + counts + " バイト)",
                   "the download ended early (" + counts + " bytes)"));
}
std::string download_digest_mismatch() {
  return pair("ダウンロードしたファイルが SHA-256 と一致しません",
              "The downloaded file doesn't match its SHA-256 digest");
}
// `limit` is in bytes. A shift by 20 turns it into whole MiB, dropping any remainder, so
// `UPSCALER_ARCHIVE_SIZE_LIMIT` (512 << 20) reads "512 MiB".
std::string download_too_large(std::uint64_t limit) {
  const std::string mib = std::to_string(limit >> 20) + " MiB";
  return pair("ダウンロードが大きすぎます（" + mib + " を超えています）",
              "The download is too large (over " + mib + ")");
}
std::string write_failed(std::string_view cause) {
  return pair("書き込みに失敗しました: ", "Couldn't write the file: ", cause);
}
std::string zip_open_failed(std::string_view cause) {
  return pair("zip を開けません: ", "Couldn't open the zip file: ", cause);
}
std::string zip_read_failed(std::string_view cause) {
  return pair("zip を読めません: ", "Couldn't read the zip file: ", cause);
}
std::string zip_entry_unreadable(std::string_view cause) {
  return pair("zip エントリを読めません: ", "Couldn't read a zip entry: ", cause);
}
std::string folder_create_failed(std::string_view cause) {
  return pair("フォルダ作成に失敗: ", "Couldn't create a folder: ", cause);
}
std::string extracted_file_create_failed(std::string_view cause) {
  return pair("展開先を作成できません: ", "Couldn't create the extracted file: ", cause);
}
std::string extraction_failed(std::string_view cause) {
  return pair("展開に失敗しました: ", "Extraction failed: ", cause);
}
std::string install_executable_failed(std::string_view cause) {
  return pair("実行ファイルの配置に失敗しました: ", "Couldn't install the executable: ", cause);
}
std::string engine_extract_failed() {
  return pair("高画質化エンジンの展開に失敗しました", "Couldn't extract the upscaling engine");
}
// The missing file's name goes where other messages put their cause, after the paired prefix.
std::string model_file_missing(std::string_view name) {
  return pair("モデルファイルが見つかりません: ", "Model file not found: ", name);
}

std::string log_create_failed(std::string_view cause) {
  return pair("ログファイルを作成できません: ", "Couldn't create the log file: ", cause);
}
std::string lock_failed() { return pair("内部状態をロックできません", "Couldn't lock internal state"); }
std::string process_not_found() { return pair("プロセスが見つかりません", "Process not found"); }
std::string wait_failed(std::string_view cause) {
  return pair("待機に失敗: ", "Wait failed: ", cause);
}
// `detail` is appended as given, so whatever text the caller collected from the process appears
// unchanged after the prefix.
std::string external_process_failed(std::string_view detail) {
  return pair("外部プロセスが失敗しました: ", "External process failed: ", detail);
}
std::string upscaling_with_ai() { return pair("AIで拡大しています…", "Upscaling with AI…"); }
std::string save_folder_failed(std::string_view cause) {
  return pair("保存先フォルダを作成できません: ", "Couldn't create the save folder: ", cause);
}
std::string image_engine_start_failed(std::string_view cause) {
  return pair("画像のAI拡大を開始できません: ", "Couldn't start AI image upscaling: ", cause);
}
std::string image_result_unreadable(std::string_view cause) {
  return pair("AI拡大の結果が画像として読めません: ", "The AI upscaling result isn't a readable image: ",
              cause);
}
std::string image_result_save_failed(std::string_view cause) {
  return pair("AI拡大の結果を保存できません: ", "Couldn't save the AI upscaling result: ", cause);
}
std::string image_result_missing() {
  return pair("AI拡大の結果ファイルがありません", "The AI upscaling result file is missing");
}

std::string preparing() { return pair("準備中…", "Preparing…"); }
std::string preparing_image() { return pair("画像を準備しています…", "Preparing the image…"); }
std::string ai_upscale_finished() { return pair("AI拡大が完了しました", "AI upscaling finished"); }
std::string ffmpeg_task_failed(std::string_view cause) {
  return pair("FFmpeg 準備タスクに失敗しました: ", "FFmpeg setup task failed: ", cause);
}
std::string source_image_missing() {
  return pair("拡大元の画像が見つかりません", "Source image not found");
}
std::string temp_folder_failed(std::string_view cause) {
  return pair("一時フォルダを作成できません: ", "Couldn't create a temporary folder: ", cause);
}
std::string image_prepare_start_failed(std::string_view cause) {
  return pair("画像の前処理を開始できません: ", "Couldn't start image preparation: ", cause);
}
// Takes the FFmpeg error text as its cause, appended after the paired prefix like the other cause
// messages.
std::string image_prepare_failed(std::string_view ffmpeg_error) {
  return pair("画像の前処理に失敗しました: ", "Image preparation failed: ", ffmpeg_error);
}
std::string image_prepare_task_failed(std::string_view cause) {
  return pair("画像準備タスクに失敗しました: ", "Image preparation task failed: ", cause);
}
std::string ai_upscale_task_failed(std::string_view cause) {
  return pair("AI拡大タスクに失敗しました: ", "AI upscaling task failed: ", cause);
}

// Only the opening parenthesis is inside each language's text. The count and the closing ")" are
// appended once, after the whole pair. For example, 120 frames gives the pair followed by "120)".
std::string extracting_frames(std::uint64_t count) {
  return pair("フレームを抽出しています… (", "Extracting frames… (") + std::to_string(count) + ")";
}
// Like `extracting_frames`, the "done/total" counts and ")" follow the whole pair once. For
// example, 30 of 300 ends in "30/300)".
std::string upscaling_frames(std::uint64_t done, std::uint64_t total) {
  return pair("超解像処理中… (", "Upscaling… (") + std::to_string(done) + "/" +
         std::to_string(total) + ")";
}
std::string joining_video() { return pair("動画を結合しています…", "Joining video…"); }
std::string upscale_finished() { return pair("高画質化が完了しました", "Upscaling finished"); }
std::string extract_start_failed(std::string_view cause) {
  return pair("フレーム抽出を開始できません: ", "Couldn't start frame extraction: ", cause);
}
std::string no_frames_extracted() {
  return pair("フレームを抽出できませんでした", "Couldn't extract frames");
}
std::string extract_task_failed(std::string_view cause) {
  return pair("抽出タスク失敗: ", "Extraction task failed: ", cause);
}
std::string output_folder_failed(std::string_view cause) {
  return pair("出力フォルダを作成できません: ", "Couldn't create the output folder: ", cause);
}
std::string upscale_start_failed(std::string_view cause) {
  return pair("高画質化を開始できません: ", "Couldn't start upscaling: ", cause);
}
std::string upscale_result_empty() { return pair("超解像結果が空です", "The upscaling result is empty"); }
// Each count is converted once and reused in both languages.
std::string upscale_frames_missing(std::uint64_t written, std::uint64_t total) {
  const std::string w = std::to_string(written), t = std::to_string(total);
  // The two languages list the counts in opposite order. The Japanese text puts `total` first and
  // the English text puts `written` first, so swapping arguments would garble both.
  return pair("超解像されたフレームが足りません（" + t + " 枚中 " + w + " 枚）",
              "Not every frame was upscaled (" + w + " of " + t + ")");
}
std::string upscale_task_failed(std::string_view cause) {
  return pair("超解像タスク失敗: ", "Upscaling task failed: ", cause);
}
std::string join_start_failed(std::string_view cause) {
  return pair("結合を開始できません: ", "Couldn't start joining: ", cause);
}
std::string output_not_created() {
  return pair("出力ファイルを作成できませんでした", "Couldn't create the output file");
}
std::string join_task_failed(std::string_view cause) {
  return pair("結合タスク失敗: ", "Joining task failed: ", cause);
}
std::string source_video_missing() {
  return pair("高画質化する動画が見つかりません", "The video to upscale wasn't found");
}
std::string source_not_a_video() {
  return pair("映像のあるファイルではありません", "The file has no video stream");
}
std::string output_extension_unknown() {
  return pair("保存する動画の拡張子は mp4 / mkv / mov にしてください",
              "Save the video as an .mp4, .mkv or .mov file");
}
std::string output_is_source() {
  return pair("保存先が元の動画と同じです。別の名前で保存してください",
              "The output is the source video itself; choose another name");
}
// Both sizes go through `gib`, so they read rounded to a tenth of a GiB. The Japanese and English
// sentences each repeat the two figures.
std::string not_enough_space(std::uint64_t needed, std::uint64_t free) {
  return pair("フレームを置くディスクの空きが足りません: 約 " + gib(needed) + " 必要ですが、空きは " +
                  gib(free) + " です",
              "Not enough disk space for the frames: about " + gib(needed) + " is needed, " +
                  gib(free) + " is free");
}

}  // namespace ardevo::upscale_text
