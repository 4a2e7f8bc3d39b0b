// Every message of the ffmpeg room, in one place. Provisioning messages are
// English only; the rest follow the UI language.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace ardevo::ffmpeg_messages {

// Provisioning (English only).
inline constexpr std::string_view kNoLocalAppData = "LocalAppData not found";
inline constexpr std::string_view kInvalidUrl = "Invalid FFmpeg URL";
inline constexpr std::string_view kDownloadFailed = "Failed to download FFmpeg";
inline constexpr std::string_view kDownloadFailedPartway = "FFmpeg download failed partway";
inline constexpr std::string_view kDownloadEndedEarly = "FFmpeg download ended early";
inline constexpr std::string_view kDigestMismatch =
    "The FFmpeg download does not match its SHA-256 pin";
inline constexpr std::string_view kNotStartable = "FFmpeg was downloaded but could not be started";
inline constexpr std::string_view kOpenArchiveFailed = "Failed to open archive file";
inline constexpr std::string_view kUnpackFailed = "Failed to unpack ffmpeg";
inline constexpr std::string_view kInnerFolderFailed = "Failed to get inner folder";
// "Failed to read ZIP archive" / "Failed to read TAR archive".
std::string read_archive_failed(bool zip);

// A system error as the user sees it: the system's text and its code.
std::string system_error_text(const std::error_code& error);

// Bilingual.
std::string setup_failed(std::string_view cause);       // "Couldn't set up FFmpeg: {e}"
std::string ffmpeg_not_found();                          // "ffmpeg not found"
std::string setup_task_failed(std::string_view cause);  // "FFmpeg setup task failed: {e}"
std::string grab_start_failed(std::string_view cause);  // "Couldn't generate the thumbnail: {e}"
std::string grab_failed();                               // "Couldn't create the thumbnail"
std::string grab_file_empty();                           // "The thumbnail file is empty"

}  // namespace ardevo::ffmpeg_messages
