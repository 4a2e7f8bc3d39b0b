/*
 * Builds the recognition's error texts: user-facing ones as bilingual pairs, those with a cause
 * through with_cause, and the causes raised for the recogniser itself in English only.
 */
#include "whisper_pieces/messages.h"

#include "core/messages.h"

namespace ardevo::whisper_messages {

std::string canceled() { return bilingual("キャンセルされました", "Canceled"); }

std::string load_failed(std::string_view cause) {
  return with_cause(bilingual("モデルの読み込みに失敗しました", "Couldn't load the model"), cause);
}

std::string state_failed(std::string_view cause) {
  return with_cause(bilingual("文字起こし状態の作成に失敗しました", "Couldn't initialize transcription"),
                    cause);
}

std::string recognition_failed(std::string_view cause) {
  return with_cause(bilingual("文字起こしに失敗しました", "Transcription failed"), cause);
}

std::string thread_start_failed(std::string_view cause) {
  return with_cause(bilingual("処理スレッドを開始できません", "Couldn't start a worker thread"), cause);
}

std::string invalid_samples() {
  return bilingual("音声データに数値でない値が含まれています",
                   "The audio data contains values that are not numbers");
}

// Plain English text, not a bilingual pair.
std::string no_context() { return "Failed to create a new whisper context."; }

// The offending index is appended in decimal, e.g. 7 gives "... Index: 7".
std::string null_byte_in_text(std::size_t index) {
  return "A null byte was detected in a user-provided string. Index: " + std::to_string(index);
}

// empty and not_whisper carry no detail, so only the other three faults pass problem.detail on as
// the cause.
std::string model_file_problem(const ModelFileProblem& problem) {
  switch (problem.fault) {
    case ModelFileFault::cannot_open:
      return with_cause(bilingual("モデルファイルを開けません", "Can't open the model file"),
                        problem.detail);
    case ModelFileFault::empty:
      return bilingual("モデルファイルが空です", "The model file is empty");
    case ModelFileFault::not_whisper:
      return bilingual("Whisper のモデルファイルではありません", "The file is not a Whisper model");
    case ModelFileFault::truncated:
      return with_cause(bilingual("モデルファイルが途中で切れています", "The model file is cut short"),
                        problem.detail);
    case ModelFileFault::damaged:
      return with_cause(bilingual("モデルファイルが壊れています", "The model file is damaged"),
                        problem.detail);
  }
  // Reached only for a fault value outside the enumerators, giving an empty text.
  return {};
}

}  // namespace ardevo::whisper_messages
