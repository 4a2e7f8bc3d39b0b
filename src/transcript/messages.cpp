/*
 * Builds the transcription texts that take arguments, each in Japanese or English. Fixed pairs go
 * through bilingual, and texts with a cause append it through with_cause. Progress texts that
 * embed numbers check ui_is_english themselves and assemble the string by hand.
 */
#include "transcript/messages.h"

#include "core/messages.h"

namespace ardevo::transcript_messages {

std::string unsupported_language() {
  return bilingual(
      "対応言語は英語・韓国語・スペイン語・ドイツ語・フランス語・イタリア語・ポルトガル語・日本語・中国語のみです",
      "Only English, Korean, Spanish, German, French, Italian, Portuguese, Japanese, and Chinese "
      "are supported");
}

std::string runtime_dir_failed(std::string_view cause) {
  return with_cause(bilingual("ランタイムフォルダを作成できません", "Couldn't create the runtime folder"),
                    cause);
}

std::string loading_model() {
  return bilingual("AIモデルを読み込んでいます…", "Loading the AI model…");
}

// For example, 42 and "0:07" give "Transcribing… 42% (0:07 elapsed)" in English. The Japanese form
// uses full-width parentheses.
std::string transcribing(int percent, std::string_view elapsed) {
  const std::string shown = std::to_string(percent);
  if (ui_is_english()) return "Transcribing… " + shown + "% (" + std::string(elapsed) + " elapsed)";
  return "文字起こし中… " + shown + "%（経過 " + std::string(elapsed) + "）";
}

std::string scoring_during_transcription() {
  return bilingual("文字起こしの実行中は採点できません。終わってからもう一度試してください",
                   "You can't score while a transcription is running. Try again when it finishes");
}

std::string scoring_needs_model() {
  return bilingual("採点にはAIモデルが必要です。先に「文字起こしする」を1回実行してください",
                   "Scoring needs the AI model. Run \"Transcribe\" once first");
}

namespace {

// Bytes as whole megabytes (2^20), rounded to the nearest.
std::string megabytes(std::uint64_t bytes) {
  // Adding 0.5 before truncating rounds to the nearest megabyte. For example, 1572864 bytes is 1.5
  // MB and shows as 2, while 524287 bytes shows as 0.
  return std::to_string(static_cast<std::uint64_t>(static_cast<double>(bytes) / 1048576.0 + 0.5));
}

}  // namespace

std::string model_download_progress(std::uint64_t received) {
  // Called on each throttled download progress event, so the number grows as bytes arrive.
  if (ui_is_english()) return "Downloading the AI model… (" + megabytes(received) + " MB)";
  return "AIモデルをダウンロード中… (" + megabytes(received) + " MB)";
}

std::string gpu_program_download_progress(std::uint64_t received) {
  if (ui_is_english()) return "Downloading the GPU transcription program… (" + megabytes(received) + " MB)";
  return "GPU用の文字起こしプログラムをダウンロード中… (" + megabytes(received) + " MB)";
}

// Same layout as transcribing, with the GPU named in both languages.
std::string gpu_transcribing(int percent, std::string_view elapsed) {
  const std::string shown = std::to_string(percent);
  if (ui_is_english()) {
    return "Transcribing on the GPU… " + shown + "% (" + std::string(elapsed) + " elapsed)";
  }
  return "GPUで文字起こし中… " + shown + "%（経過 " + std::string(elapsed) + "）";
}

std::string task_failed(std::string_view cause) {
  return with_cause(bilingual("文字起こしタスク失敗", "Transcription task failed"), cause);
}

}  // namespace ardevo::transcript_messages
