// The test program's switches that point the rooms at local stand-ins and
// shorten their limits, read from its environment. The shipped program reads
// none of them: it keeps every room's default.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/all_commands.h"
#include "core/shared_states.h"

namespace ardevo {

inline constexpr const char* GPU_PROBE_VARIABLE = "ARDEVO_GPU_PROBE";  // "present" or "absent"
inline constexpr const char* WHISPER_MODEL_URL_VARIABLE = "ARDEVO_WHISPER_MODEL_URL";
inline constexpr const char* GPU_PROGRAM_URL_VARIABLE = "ARDEVO_GPU_PROGRAM_URL";
inline constexpr const char* GPU_PROGRAM_SHA256_VARIABLE = "ARDEVO_GPU_PROGRAM_SHA256";
inline constexpr const char* UPSCALER_URL_VARIABLE = "ARDEVO_UPSCALER_URL";
inline constexpr const char* UPSCALER_SHA256_VARIABLE = "ARDEVO_UPSCALER_SHA256";
inline constexpr const char* FFMPEG_URL_VARIABLE = "ARDEVO_FFMPEG_URL";
inline constexpr const char* FFMPEG_SHA256_VARIABLE = "ARDEVO_FFMPEG_SHA256";
inline constexpr const char* LITTERBOX_URL_VARIABLE = "ARDEVO_LITTERBOX_URL";
inline constexpr const char* WEBHOOK_ORIGIN_VARIABLE = "ARDEVO_WEBHOOK_ORIGIN";
inline constexpr const char* DICTIONARY_URL_VARIABLE = "ARDEVO_DICTIONARY_URL";
// A certificate authority file trusted for the dictionary stand-in.
inline constexpr const char* DICTIONARY_CA_FILE_VARIABLE = "ARDEVO_DICTIONARY_CA_FILE";
inline constexpr const char* ENGINE_DOWNLOADS_VARIABLE = "ARDEVO_ENGINE_DOWNLOADS";
inline constexpr const char* ENGINE_START_LIMIT_VARIABLE = "ARDEVO_ENGINE_START_LIMIT_MS";
inline constexpr const char* TRANSLATE_REQUEST_LIMIT_VARIABLE = "ARDEVO_TRANSLATE_REQUEST_LIMIT_MS";
inline constexpr const char* SPEECH_SERVER_PORT_VARIABLE = "ARDEVO_SPEECH_SERVER_PORT";

// A variable's value; nothing when it is unset.
using SwitchLookup = std::function<std::optional<std::string>(std::string_view name)>;
std::optional<std::string> environment_switch(std::string_view name);

// The rooms' settings with every switch that is set and readable applied; an
// empty or unreadable value keeps the default.
RoomSettings room_settings_from(const SwitchLookup& lookup);

// Where a missing ffmpeg is downloaded from, when either ffmpeg switch is set.
std::optional<DownloadSource> ffmpeg_source_from(const SwitchLookup& lookup);

}  // namespace ardevo
