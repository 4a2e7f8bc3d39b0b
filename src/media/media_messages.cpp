#include "media/media_messages.h"

#include <cstring>

#include "core/messages.h"

namespace ardevo::media_text {
namespace {

std::string pair(std::string_view japanese, std::string_view english) {
  return bilingual(japanese, english);
}

std::string pair(std::string_view japanese, std::string_view english, std::string_view cause) {
  return with_cause(bilingual(japanese, english), cause);
}

}  // namespace

std::string invalid_waveform_resolution() {
  return pair("波形の解像度が不正です", "Invalid waveform resolution");
}
std::string invalid_waveform_size_limit() {
  return pair("波形ファイルのサイズ上限が不正です", "Invalid waveform file size limit");
}
std::string audio_file_not_found() {
  return pair("音声ファイルが見つかりません", "Audio file not found");
}
std::string waveform_start_failed(std::string_view cause) {
  return pair("波形解析を開始できません", "Couldn't start waveform analysis", cause);
}
std::string waveform_output_missing() {
  return pair("波形出力を取得できません", "Couldn't get the waveform output");
}
std::string waveform_read_failed(std::string_view cause) {
  return pair("波形データの読み込みに失敗しました", "Couldn't read waveform data", cause);
}
std::string waveform_analysis_failed() {
  return pair("波形解析に失敗しました", "Waveform analysis failed");
}
std::string waveform_task_failed(std::string_view cause) {
  return pair("波形解析タスクに失敗しました", "Waveform analysis task failed", cause);
}
std::string audio_check_failed(std::string_view cause) {
  return pair("音声ファイルを確認できません", "Couldn't check the audio file", cause);
}
// English in both languages: the page compares this text with its own limit's.
std::string waveform_file_too_large() { return "waveform file too large"; }
std::string audio_read_failed(std::string_view cause) {
  return pair("音声ファイルを読めません", "Couldn't read the audio file", cause);
}
std::string waveform_read_task_failed(std::string_view cause) {
  return pair("波形読み込みタスクに失敗しました", "Waveform read task failed", cause);
}

std::string video_file_not_found() {
  return pair("動画ファイルが見つかりません", "Video file not found");
}
std::string ffmpeg_not_found() { return pair("ffmpeg が見つかりません", "ffmpeg not found"); }
std::string keyframe_start_failed(std::string_view cause) {
  return pair("キーフレーム解析を開始できません", "Couldn't start keyframe analysis", cause);
}
std::string keyframes_unreadable() {
  return pair("キーフレームを取得できませんでした", "Couldn't read keyframes");
}
std::string keyframes_unreadable(std::string_view cause) {
  return pair("キーフレームを取得できませんでした", "Couldn't read keyframes", cause);
}
std::string keyframe_task_failed(std::string_view cause) {
  return pair("キーフレーム解析タスクに失敗しました", "Keyframe analysis task failed", cause);
}
std::string input_video_not_found() {
  return pair("入力動画が見つかりません", "Input video not found");
}
std::string invalid_trim_range() { return pair("トリミング範囲が不正です", "Invalid trim range"); }
std::string output_folder_not_found() {
  return pair("出力先フォルダが見つかりません", "Output folder not found");
}
std::string trim_output_is_input() {
  return pair("出力先に入力動画と同じファイルは指定できません",
              "The output file must not be the input video");
}
std::string trim_start_failed(std::string_view cause) {
  return pair("トリミングを開始できません", "Couldn't start trimming", cause);
}
std::string trim_failed(std::string_view cause) {
  return pair("トリミングに失敗しました", "Trimming failed", cause);
}
std::string output_not_created() {
  return pair("出力ファイルを作成できませんでした", "Couldn't create the output file");
}
std::string trim_task_failed(std::string_view cause) {
  return pair("トリミングタスクに失敗しました", "Trim task failed", cause);
}

std::string source_image_not_found() {
  return pair("変換元の画像が見つかりません", "Source image not found");
}
std::string source_kind_not_convertible() {
  return pair("JPEG / PNG / WebP / AVIF のみ変換できます",
              "Only JPEG / PNG / WebP / AVIF can be converted");
}
std::string unsupported_format() { return pair("未対応の形式です", "Unsupported format"); }
std::string save_folder_not_found() {
  return pair("保存先フォルダが見つかりません", "Save folder not found");
}
std::string conversion_output_is_source() {
  return pair("保存先に変換元の画像と同じファイルは指定できません",
              "The output file must not be the source image");
}
std::string image_conversion_start_failed(std::string_view cause) {
  return pair("画像変換を開始できません", "Couldn't start image conversion", cause);
}
std::string image_conversion_failed(std::string_view cause) {
  return pair("画像変換に失敗しました", "Image conversion failed", cause);
}
std::string image_conversion_task_failed(std::string_view cause) {
  return pair("画像変換タスクに失敗しました", "Image conversion task failed", cause);
}
std::string invalid_image_data_format() {
  return pair("画像データの形式が不正です", "Invalid image data format");
}
std::string no_save_location() {
  return pair("保存先が指定されていません", "No save location specified");
}
std::string image_data_empty() { return pair("画像データが空です", "The image data is empty"); }
std::string image_save_failed(std::string_view cause) {
  return pair("画像の保存に失敗しました", "Couldn't save the image", cause);
}
std::string image_save_task_failed(std::string_view cause) {
  return pair("画像保存タスクに失敗しました", "Image save task failed", cause);
}

std::string upload_body_not_raw() {
  return pair("画像データの形式が不正です。アプリを更新して再度お試しください。",
              "Invalid image data format. Update the app and try again.");
}
std::string upload_image_too_large() {
  return pair("画像が大きすぎます。もっと狭い範囲を選んでください。",
              "The image is too large. Select a smaller area.");
}
std::string upload_part_failed(std::string_view cause) {
  return pair("画像パートの作成に失敗しました", "Couldn't prepare the image upload", cause);
}
std::string http_client_failed(std::string_view cause) {
  return pair("HTTP クライアントを作成できません", "Couldn't create the HTTP client", cause);
}
std::string upload_request_failed(std::string_view cause) {
  return pair("Litterbox へのアップロードに失敗しました", "Upload to Litterbox failed", cause);
}
std::string upload_response_unreadable(std::string_view cause) {
  return pair("Litterbox の応答を読めません", "Couldn't read the Litterbox response", cause);
}
std::string upload_rejected(std::string_view status, std::string_view body) {
  std::string text = bilingual("Litterbox アップロードに失敗しました", "Litterbox upload failed");
  text += " (";
  text += status;
  text += "): ";
  text += body;
  return text;
}

std::string os_error(int error_number) {
  char buffer[256];
  // GNU strerror_r answers a pointer that may or may not be the buffer.
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

std::string tool_time_limit(std::string_view tool, int minutes) {
  const std::string count = std::to_string(minutes);
  if (ui_is_english()) {
    return std::string(tool) + " did not finish within " + count + " minutes and was stopped";
  }
  return std::string(tool) + " が " + count + " 分以内に終わらなかったため停止しました";
}

}  // namespace ardevo::media_text
