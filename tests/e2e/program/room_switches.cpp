/*
 * Reads the test program's switches through a SwitchLookup and applies each one that is set and
 * not empty onto a default RoomSettings; number switches must also parse, or the default stays.
 * environment_switch is the lookup main passes, reading the process environment, while any other
 * function of the same shape can stand in for it. ffmpeg_source_from builds a download source only
 * when one of its two switches is set, and takes the other half from the built-in archive
 * constants.
 */
#include "e2e/program/room_switches.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>

#include "ffmpeg/provisioning.h"

namespace ardevo {
namespace {

// The value when it is set and not empty.
std::optional<std::string> given(const SwitchLookup& lookup, const char* name) {
  auto value = lookup(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

// A whole number from 1 to `most`, written in decimal digits only.
std::optional<std::uint64_t> positive_number(const SwitchLookup& lookup, const char* name,
                                             std::uint64_t most) {
  const auto value = given(lookup, name);
  if (!value) return std::nullopt;
  std::uint64_t number = 0;
  const char* end = value->data() + value->size();
  // from_chars takes no sign, space or trailing text, so "12ms" stops at 'm' and fails the stop
  // check; "99999999999999999999" overflows and sets an error. Either way, like "0" or a value
  // above `most`, the switch is ignored.
  const auto [stop, error] = std::from_chars(value->data(), end, number);
  if (error != std::errc() || stop != end || number == 0 || number > most) return std::nullopt;
  return number;
}

void set_if_given(const SwitchLookup& lookup, const char* name, std::string& target) {
  if (auto value = given(lookup, name)) target = std::move(*value);
}

void set_limit_if_given(const SwitchLookup& lookup, const char* name, std::chrono::milliseconds& target) {
  // Limits are capped at one day: "1500" gives 1500 ms, while "86400001" or "0" leaves the room's
  // default.
  constexpr std::uint64_t A_DAY_MS = 86'400'000;
  if (auto ms = positive_number(lookup, name, A_DAY_MS)) target = std::chrono::milliseconds(*ms);
}

}  // namespace

std::optional<std::string> environment_switch(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

RoomSettings room_settings_from(const SwitchLookup& lookup) {
  RoomSettings settings;
  // An unset probe is nullopt and matches neither word; any other value, empty included, keeps
  // both rooms' defaults. Both rooms always get the same answer.
  if (auto probe = lookup(GPU_PROBE_VARIABLE); probe == "present" || probe == "absent") {
    settings.transcript.gpu_probe = probe == "present";
    settings.upscale.gpu_probe = probe == "present";
  }
  set_if_given(lookup, WHISPER_MODEL_URL_VARIABLE, settings.transcript.whisper_model_url);
  set_if_given(lookup, GPU_PROGRAM_URL_VARIABLE, settings.transcript.gpu_program.url);
  set_if_given(lookup, GPU_PROGRAM_SHA256_VARIABLE, settings.transcript.gpu_program.sha256);
  set_if_given(lookup, UPSCALER_URL_VARIABLE, settings.upscale.upscaler.url);
  set_if_given(lookup, UPSCALER_SHA256_VARIABLE, settings.upscale.upscaler.sha256);
  set_if_given(lookup, LITTERBOX_URL_VARIABLE, settings.media.litterbox_url);
  set_if_given(lookup, WEBHOOK_ORIGIN_VARIABLE, settings.integrations.webhook_origin);
  set_if_given(lookup, DICTIONARY_URL_VARIABLE, settings.youtube_study.dictionary.base_url);
  set_if_given(lookup, DICTIONARY_CA_FILE_VARIABLE, settings.youtube_study.dictionary.ca_file);
  // Read through given like the other switches, so an empty value keeps the default file.
  if (auto file = given(lookup, ENGINE_DOWNLOADS_VARIABLE)) settings.engine_setup.downloads_file = *file;
  set_limit_if_given(lookup, ENGINE_START_LIMIT_VARIABLE, settings.translate.engine_start_limit);
  set_limit_if_given(lookup, TRANSLATE_REQUEST_LIMIT_VARIABLE, settings.translate.request_limit);
  // The cap of 65535 keeps the cast to uint16_t from truncating, and port 0 is refused.
  if (auto port = positive_number(lookup, SPEECH_SERVER_PORT_VARIABLE, 65535)) {
    settings.speech_server.port = static_cast<std::uint16_t>(*port);
  }
  return settings;
}

std::optional<DownloadSource> ffmpeg_source_from(const SwitchLookup& lookup) {
  auto url = given(lookup, FFMPEG_URL_VARIABLE);
  auto sha256 = given(lookup, FFMPEG_SHA256_VARIABLE);
  // With only the hash set, the default FFMPEG_ARCHIVE_URL is paired with the new hash, and the
  // same holds the other way round.
  if (!url && !sha256) return std::nullopt;
  return DownloadSource{url.value_or(std::string(FFMPEG_ARCHIVE_URL)),
                        sha256.value_or(std::string(FFMPEG_ARCHIVE_SHA256))};
}

}  // namespace ardevo
