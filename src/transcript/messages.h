// The messages of the transcription room, in the language of the UI.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/messages.h"

namespace ardevo::transcript_messages {

// Progress lines of a job.
inline constexpr Message PREPARING{"準備中…", "Preparing…"};
// Sent at 2 percent when the model download begins. Later download events show
// model_download_progress instead.
inline constexpr Message DOWNLOADING_MODEL{"AIモデルをダウンロードしています…", "Downloading the AI model…"};
inline constexpr Message EXTRACTING_AUDIO{"音声を抽出しています…", "Extracting audio…"};
inline constexpr Message TRANSCRIBING{"文字起こし中…", "Transcribing…"};
// Sent at 45 percent, just before TRANSCRIBING, when the GPU program failed for a reason other
// than cancellation.
inline constexpr Message GPU_FELL_BACK{"GPUで処理できなかったため、CPUで続けます…",
                                       "The GPU didn't work, so the CPU carries on…"};
inline constexpr Message GPU_LOADING_MODEL{"GPUでAIモデルを読み込んでいます…", "Loading the AI model on the GPU…"};
// Text of the final "done" event, sent at 100 percent together with the segments.
inline constexpr Message FINISHED{"文字起こしが完了しました", "Transcription finished"};

// Refusals of a start.
inline constexpr Message UPSCALE_BUSY{"高画質化の実行中は文字起こしできません",
                                      "You can't transcribe while upscaling is running"};
// Returned when the job slot is already claimed; the refused start changes no flag.
inline constexpr Message ALREADY_RUNNING{"すでに文字起こしを実行中です", "A transcription is already running"};

// Failures of a job; those that end in a cause take it after ": ".
inline constexpr Message FFMPEG_TASK_FAILED{"FFmpeg 準備タスクに失敗しました", "FFmpeg setup task failed"};
// Used for a canceled step and a canceled download alike, so the final error reads the same either
// way.
inline constexpr Message CANCELED{"キャンセルされました", "Canceled"};
inline constexpr Message DOWNLOAD_FOLDER_FAILED{"ダウンロード先を作成できません", "Couldn't create the download folder"};
inline constexpr Message HTTP_CLIENT_FAILED{"HTTP クライアントを作成できません", "Couldn't create the HTTP client"};
inline constexpr Message DOWNLOAD_FAILED{"ダウンロードに失敗しました", "Download failed"};
inline constexpr Message FILE_CREATE_FAILED{"ファイルを作成できません", "Couldn't create the file"};
inline constexpr Message DOWNLOAD_FAILED_PARTWAY{"ダウンロード中に失敗しました", "Download failed partway"};
inline constexpr Message FILE_WRITE_FAILED{"書き込みに失敗しました", "Couldn't write the file"};
inline constexpr Message MODEL_INSTALL_FAILED{"モデルの配置に失敗しました", "Couldn't install the model"};
// Takes no cause. Used when the transfer ended early or when the downloaded model file proved
// truncated.
inline constexpr Message DOWNLOAD_CUT_OFF{"ダウンロードが途中で切れました。もう一度お試しください",
                                          "The download was cut off. Please try again"};
inline constexpr Message EXTRACTION_TASK_FAILED{"音声抽出タスク失敗", "Audio extraction task failed"};
inline constexpr Message EXTRACTION_START_FAILED{"音声抽出を開始できません", "Couldn't start audio extraction"};
inline constexpr Message NO_AUDIO_OUTPUT{"音声出力を取得できません", "Couldn't get the audio output"};
inline constexpr Message AUDIO_READ_FAILED{"音声の読み込みに失敗しました", "Couldn't read the audio"};
inline constexpr Message EXTRACTION_WAIT_FAILED{"音声抽出の終了待ちに失敗しました",
                                                "Failed while waiting for audio extraction"};
inline constexpr Message EXTRACTION_FAILED{"音声抽出に失敗しました", "Audio extraction failed"};
// Reported when ffmpeg exits successfully but produced no complete sample.
inline constexpr Message AUDIO_EMPTY{"音声データが空です", "The audio data is empty"};
inline constexpr Message TRANSCRIPTION_TASK_FAILED{"文字起こしタスク失敗", "Transcription task failed"};

// "Downloading the AI model… (12 MB)"
std::string model_download_progress(std::uint64_t received);
// "Downloading the GPU transcription program… (12 MB)"
std::string gpu_program_download_progress(std::uint64_t received);
// "Transcribing on the GPU… 42% (0:07 elapsed)"
std::string gpu_transcribing(int percent, std::string_view elapsed);

// Lists all nine accepted languages and is returned for any code outside that set.
std::string unsupported_language();
std::string runtime_dir_failed(std::string_view cause);
std::string loading_model();
// The elapsed time is inserted exactly as the caller formatted it.
std::string transcribing(int percent, std::string_view elapsed);
std::string scoring_during_transcription();
std::string scoring_needs_model();
std::string task_failed(std::string_view cause);

}  // namespace ardevo::transcript_messages
