// Every message of the ffmpeg room, in one place. Provisioning messages are
// English only; the rest are Message pairs in the message language.
#pragma once

#include <string>
#include <string_view>

#include "core/messages.h"

namespace ardevo::ffmpeg_messages {

using ardevo::Message;
using ardevo::os_error_text;
using ardevo::text;

// Provisioning (English only).
inline constexpr std::string_view NO_LOCAL_APP_DATA = "LocalAppData not found";
inline constexpr std::string_view INVALID_URL = "Invalid FFmpeg URL";
// Returned when no download address is configured, before any folder is made or any request is
// sent.
inline constexpr std::string_view DOWNLOAD_NOT_CONFIGURED =
    "No FFmpeg download is configured: install ffmpeg from the system's packages";
// Returned when the configured pin is not valid SHA-256 hex.
inline constexpr std::string_view DOWNLOAD_NOT_PINNED =
    "The FFmpeg download address has no valid SHA-256 pin";
// Used alone, or joined with a cause, for client, request, cancel, too-large and local-file
// download failures.
inline constexpr std::string_view DOWNLOAD_FAILED = "Failed to download FFmpeg";
inline constexpr std::string_view DOWNLOAD_FAILED_PARTWAY = "FFmpeg download failed partway";
// Returned for the ended_early kind; DIGEST_MISMATCH is returned when the received bytes differ
// from the pin.
inline constexpr std::string_view DOWNLOAD_ENDED_EARLY = "FFmpeg download ended early";
inline constexpr std::string_view DIGEST_MISMATCH =
    "The FFmpeg download does not match its SHA-256 pin";
// Returned when unpacking succeeded but ffmpeg_available still answers false.
inline constexpr std::string_view NOT_STARTABLE = "FFmpeg was downloaded but could not be started";
inline constexpr std::string_view OPEN_ARCHIVE_FAILED = "Failed to open archive file";
inline constexpr std::string_view UNPACK_FAILED = "Failed to unpack ffmpeg";
inline constexpr std::string_view INNER_FOLDER_FAILED = "Failed to get inner folder";
// "Failed to read ZIP archive" / "Failed to read TAR archive".
std::string read_archive_failed(bool zip);

// The same two wordings that setup_failed and the functions after it pass to bilingual.
inline constexpr Message SETUP_FAILED{"FFmpeg の準備に失敗しました", "Couldn't set up FFmpeg"};
inline constexpr Message FFMPEG_NOT_FOUND{"ffmpeg が見つかりません", "ffmpeg not found"};
inline constexpr Message SETUP_TASK_FAILED{"FFmpeg 準備タスクに失敗しました", "FFmpeg setup task failed"};
inline constexpr Message GRAB_START_FAILED{"サムネイル生成に失敗しました", "Couldn't generate the thumbnail"};
inline constexpr Message GRAB_FAILED{"サムネイルを作成できませんでした", "Couldn't create the thumbnail"};
inline constexpr Message GRAB_FILE_EMPTY{"サムネイルファイルが空です", "The thumbnail file is empty"};

}  // namespace ardevo::ffmpeg_messages
