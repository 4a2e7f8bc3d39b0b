// Every failure message of the media tools, Japanese and English; a command
// answers text(message) or text(message, cause), the cause unchanged.
#pragma once

#include <string>
#include <string_view>

#include "core/messages.h"

namespace ardevo::media_text {

using ardevo::Message;

// Waveform data.
inline constexpr Message INVALID_WAVEFORM_RESOLUTION{"波形の解像度が不正です", "Invalid waveform resolution"};
inline constexpr Message INVALID_WAVEFORM_SIZE_LIMIT{"波形ファイルのサイズ上限が不正です", "Invalid waveform file size limit"};
inline constexpr Message AUDIO_FILE_NOT_FOUND{"音声ファイルが見つかりません", "Audio file not found"};
inline constexpr Message WAVEFORM_START_FAILED{"波形解析を開始できません", "Couldn't start waveform analysis"};
inline constexpr Message WAVEFORM_OUTPUT_MISSING{"波形出力を取得できません", "Couldn't get the waveform output"};
inline constexpr Message WAVEFORM_READ_FAILED{"波形データの読み込みに失敗しました", "Couldn't read waveform data"};
inline constexpr Message WAVEFORM_ANALYSIS_FAILED{"波形解析に失敗しました", "Waveform analysis failed"};
inline constexpr Message WAVEFORM_TASK_FAILED{"波形解析タスクに失敗しました", "Waveform analysis task failed"};
inline constexpr Message AUDIO_CHECK_FAILED{"音声ファイルを確認できません", "Couldn't check the audio file"};
std::string waveform_file_too_large();
inline constexpr Message AUDIO_READ_FAILED{"音声ファイルを読めません", "Couldn't read the audio file"};
inline constexpr Message WAVEFORM_READ_TASK_FAILED{"波形読み込みタスクに失敗しました", "Waveform read task failed"};

// Keyframes and trimming.
inline constexpr Message VIDEO_FILE_NOT_FOUND{"動画ファイルが見つかりません", "Video file not found"};
// Shared by image conversion and by the ffmpeg showinfo fallback for keyframes.
inline constexpr Message FFMPEG_NOT_FOUND{"ffmpeg が見つかりません", "ffmpeg not found"};
inline constexpr Message KEYFRAME_START_FAILED{"キーフレーム解析を開始できません", "Couldn't start keyframe analysis"};
// Given the last three stderr lines as its cause when they are not blank, and no cause otherwise.
inline constexpr Message KEYFRAMES_UNREADABLE{"キーフレームを取得できませんでした", "Couldn't read keyframes"};
inline constexpr Message KEYFRAME_TASK_FAILED{"キーフレーム解析タスクに失敗しました", "Keyframe analysis task failed"};
inline constexpr Message INPUT_VIDEO_NOT_FOUND{"入力動画が見つかりません", "Input video not found"};
inline constexpr Message INVALID_TRIM_RANGE{"トリミング範囲が不正です", "Invalid trim range"};
inline constexpr Message OUTPUT_FOLDER_NOT_FOUND{"出力先フォルダが見つかりません", "Output folder not found"};
inline constexpr Message TRIM_OUTPUT_IS_INPUT{"出力先に入力動画と同じファイルは指定できません", "The output file must not be the input video"};
inline constexpr Message TRIM_START_FAILED{"トリミングを開始できません", "Couldn't start trimming"};
inline constexpr Message TRIM_FAILED{"トリミングに失敗しました", "Trimming failed"};
// Also used by image conversion when ffmpeg succeeds but leaves no regular file at the output.
inline constexpr Message OUTPUT_NOT_CREATED{"出力ファイルを作成できませんでした", "Couldn't create the output file"};
inline constexpr Message TRIM_TASK_FAILED{"トリミングタスクに失敗しました", "Trim task failed"};

// Image conversion and saving.
inline constexpr Message SOURCE_IMAGE_NOT_FOUND{"変換元の画像が見つかりません", "Source image not found"};
// Lists the same four kinds that the extension check accepts, so the two must change together.
inline constexpr Message SOURCE_KIND_NOT_CONVERTIBLE{"JPEG / PNG / WebP / AVIF のみ変換できます", "Only JPEG / PNG / WebP / AVIF can be converted"};
// Returned when target_image_format does not recognise the requested name.
inline constexpr Message UNSUPPORTED_FORMAT{"未対応の形式です", "Unsupported format"};
// Used by conversion when the output's folder does not exist.
inline constexpr Message SAVE_FOLDER_NOT_FOUND{"保存先フォルダが見つかりません", "Save folder not found"};
// Guards against ffmpeg truncating the source while it still has to read it.
inline constexpr Message CONVERSION_OUTPUT_IS_SOURCE{"保存先に変換元の画像と同じファイルは指定できません", "The output file must not be the source image"};
// Paired with the start error from run_tool.
inline constexpr Message IMAGE_CONVERSION_START_FAILED{"画像変換を開始できません", "Couldn't start image conversion"};
// Paired with ffmpeg's stderr, made valid UTF-8.
inline constexpr Message IMAGE_CONVERSION_FAILED{"画像変換に失敗しました", "Image conversion failed"};
inline constexpr Message IMAGE_CONVERSION_TASK_FAILED{"画像変換タスクに失敗しました", "Image conversion task failed"};
inline constexpr Message INVALID_IMAGE_DATA_FORMAT{"画像データの形式が不正です", "Invalid image data format"};
inline constexpr Message NO_SAVE_LOCATION{"保存先が指定されていません", "No save location specified"};
// Returned by the upload when the PNG span is empty, before any libcurl work.
inline constexpr Message IMAGE_DATA_EMPTY{"画像データが空です", "The image data is empty"};
inline constexpr Message IMAGE_SAVE_FAILED{"画像の保存に失敗しました", "Couldn't save the image"};
inline constexpr Message IMAGE_SAVE_TASK_FAILED{"画像保存タスクに失敗しました", "Image save task failed"};

// Image search upload.
inline constexpr Message UPLOAD_BODY_NOT_RAW{"画像データの形式が不正です。アプリを更新して再度お試しください。", "Invalid image data format. Update the app and try again."};
// Returned when the PNG is larger than MAX_UPLOAD_BYTES.
inline constexpr Message UPLOAD_IMAGE_TOO_LARGE{"画像が大きすぎます。もっと狭い範囲を選んでください。", "The image is too large. Select a smaller area."};
// Its cause names the libcurl call that failed, or gives libcurl's text for the failing code.
inline constexpr Message UPLOAD_PART_FAILED{"画像パートの作成に失敗しました", "Couldn't prepare the image upload"};
// Used both when curl_easy_init fails and when any transfer option is rejected.
inline constexpr Message HTTP_CLIENT_FAILED{"HTTP クライアントを作成できません", "Couldn't create the HTTP client"};
// Used when the transfer fails before a status line arrives.
inline constexpr Message UPLOAD_REQUEST_FAILED{"Litterbox へのアップロードに失敗しました", "Upload to Litterbox failed"};
// Used when the transfer fails after a non-zero status was received, that is, while reading the
// body.
inline constexpr Message UPLOAD_RESPONSE_UNREADABLE{"Litterbox の応答を読めません", "Couldn't read the Litterbox response"};
// Formats as the bilingual failure text, then "(status): body"; the status comes from
// http_status_text.
std::string upload_rejected(std::string_view status, std::string_view body);

}  // namespace ardevo::media_text
