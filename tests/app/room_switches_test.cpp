/*
 * Tests that room_settings_from and ffmpeg_source_from read named switches through a SwitchLookup.
 * Where a switch is absent or malformed, each room keeps its built-in default. A std::map with the
 * transparent std::less<> comparator serves as the lookup, so string_view names are found without
 * building strings.
 */
#include "e2e/program/room_switches.h"

#include <gtest/gtest.h>

#include <map>

#include "ffmpeg/provisioning.h"

namespace ardevo {
namespace {

using namespace std::chrono_literals;
using Switches = std::map<std::string, std::string, std::less<>>;

// The returned lambda holds the map by reference, so the map must outlive every call; each test
// keeps it in a local that lives through the reads.
SwitchLookup lookup_in(const Switches& switches) {
  return [&switches](std::string_view name) -> std::optional<std::string> {
    const auto found = switches.find(name);
    if (found == switches.end()) return std::nullopt;
    return found->second;
  };
}

// With nothing set, each field equals its default constant. The webhook origin and dictionary CA
// file stay empty, the GPU probes and downloads file stay unset, and no ffmpeg source is chosen.
TEST(RoomSwitches, without_switches_every_room_keeps_its_defaults) {
  const Switches none;
  const RoomSettings read = room_settings_from(lookup_in(none));
  const RoomSettings defaults;
  EXPECT_EQ(read.transcript.whisper_model_url, WHISPER_MODEL_URL);
  EXPECT_EQ(read.transcript.gpu_program.url, defaults.transcript.gpu_program.url);
  EXPECT_EQ(read.transcript.gpu_probe, std::nullopt);
  EXPECT_EQ(read.upscale.upscaler.url, UPSCALER_ARCHIVE_URL);
  EXPECT_EQ(read.upscale.gpu_probe, std::nullopt);
  EXPECT_EQ(read.media.litterbox_url, LITTERBOX_ENDPOINT);
  EXPECT_EQ(read.integrations.webhook_origin, "");
  EXPECT_EQ(read.youtube_study.dictionary.base_url, DICTIONARY_API_BASE);
  EXPECT_EQ(read.youtube_study.dictionary.ca_file, "");
  EXPECT_EQ(read.engine_setup.downloads_file, std::nullopt);
  EXPECT_EQ(read.translate.engine_start_limit, ENGINE_START_LIMIT);
  EXPECT_EQ(read.translate.request_limit, TRANSLATE_REQUEST_LIMIT);
  EXPECT_EQ(read.speech_server.port, live::SPEECH_SERVER_PORT);
  EXPECT_EQ(ffmpeg_source_from(lookup_in(none)), std::nullopt);
}

// Each address switch lands in one field of one room. The SHA256 switches pair with their URLs,
// and the dictionary takes both a base URL and a CA file.
TEST(RoomSwitches, each_address_switch_reaches_its_room) {
  const Switches switches{
      {"ARDEVO_WHISPER_MODEL_URL", "http://127.0.0.1:1/model.bin"},
      {"ARDEVO_GPU_PROGRAM_URL", "http://127.0.0.1:1/program"},
      {"ARDEVO_GPU_PROGRAM_SHA256", std::string(64, 'a')},
      {"ARDEVO_UPSCALER_URL", "http://127.0.0.1:1/engine.zip"},
      {"ARDEVO_UPSCALER_SHA256", std::string(64, 'b')},
      {"ARDEVO_LITTERBOX_URL", "http://127.0.0.1:1/api.php"},
      {"ARDEVO_WEBHOOK_ORIGIN", "http://127.0.0.1:2"},
      {"ARDEVO_DICTIONARY_URL", "https://127.0.0.1:3"},
      {"ARDEVO_DICTIONARY_CA_FILE", "/tmp/ca.pem"},
      {"ARDEVO_ENGINE_DOWNLOADS", "/tmp/downloads.json"},
  };
  const RoomSettings read = room_settings_from(lookup_in(switches));
  EXPECT_EQ(read.transcript.whisper_model_url, "http://127.0.0.1:1/model.bin");
  EXPECT_EQ(read.transcript.gpu_program.url, "http://127.0.0.1:1/program");
  EXPECT_EQ(read.transcript.gpu_program.sha256, std::string(64, 'a'));
  EXPECT_EQ(read.upscale.upscaler.url, "http://127.0.0.1:1/engine.zip");
  EXPECT_EQ(read.upscale.upscaler.sha256, std::string(64, 'b'));
  EXPECT_EQ(read.media.litterbox_url, "http://127.0.0.1:1/api.php");
  EXPECT_EQ(read.integrations.webhook_origin, "http://127.0.0.1:2");
  EXPECT_EQ(read.youtube_study.dictionary.base_url, "https://127.0.0.1:3");
  EXPECT_EQ(read.youtube_study.dictionary.ca_file, "/tmp/ca.pem");
  EXPECT_EQ(read.engine_setup.downloads_file, std::filesystem::path("/tmp/downloads.json"));
}

// Only the exact lower-case words present and absent force the probe, and the transcript and
// upscale rooms both read this one switch. Any other value, including an empty one, leaves it
// unset.
TEST(RoomSwitches, the_gpu_probe_is_forced_only_by_present_or_absent) {
  const std::pair<const char*, std::optional<bool>> cases[] = {
      {"present", true}, {"absent", false}, {"Present", std::nullopt}, {"", std::nullopt}, {"1", std::nullopt}};
  for (const auto& [value, expected] : cases) {
    const Switches switches{{"ARDEVO_GPU_PROBE", value}};
    const RoomSettings read = room_settings_from(lookup_in(switches));
    EXPECT_EQ(read.transcript.gpu_probe, expected) << value;
    EXPECT_EQ(read.upscale.gpu_probe, expected) << value;
  }
}

// A value counts only when it is plain digits and above zero. 65536 is a valid limit but exceeds
// the 16-bit port range, so the port keeps its default. A leading space, a unit suffix, a sign, an
// empty string or a number too big to hold all fall back.
TEST(RoomSwitches, limits_and_the_port_take_plain_positive_numbers_only) {
  struct Case {
    const char* value;
    std::optional<std::chrono::milliseconds> limit;  // nothing: the default stays
    std::optional<std::uint16_t> port;
  };
  const Case cases[] = {
      {"5000", 5000ms, 5000}, {"1", 1ms, 1},         {"65535", 65535ms, 65535},
      {"65536", 65536ms, {}}, {"0", {}, {}},         {"-5", {}, {}},
      {"12ms", {}, {}},       {" 12", {}, {}},        {"", {}, {}},
      {"99999999999999999999", {}, {}},
  };
  for (const Case& c : cases) {
    const Switches switches{{"ARDEVO_ENGINE_START_LIMIT_MS", c.value},
                            {"ARDEVO_TRANSLATE_REQUEST_LIMIT_MS", c.value},
                            {"ARDEVO_SPEECH_SERVER_PORT", c.value}};
    const RoomSettings read = room_settings_from(lookup_in(switches));
    EXPECT_EQ(read.translate.engine_start_limit, c.limit.value_or(ENGINE_START_LIMIT)) << c.value;
    EXPECT_EQ(read.translate.request_limit, c.limit.value_or(TRANSLATE_REQUEST_LIMIT)) << c.value;
    EXPECT_EQ(read.speech_server.port, c.port.value_or(live::SPEECH_SERVER_PORT)) << c.value;
  }
}

// Either switch alone yields a source, and the missing half comes from the built-in URL or
// checksum.
TEST(RoomSwitches, either_ffmpeg_switch_names_a_source_the_other_half_built_in) {
  const Switches url_only{{"ARDEVO_FFMPEG_URL", "http://127.0.0.1:1/ffmpeg.tar.xz"}};
  const auto from_url = ffmpeg_source_from(lookup_in(url_only));
  ASSERT_TRUE(from_url);
  EXPECT_EQ(from_url->url, "http://127.0.0.1:1/ffmpeg.tar.xz");
  EXPECT_EQ(from_url->sha256, FFMPEG_ARCHIVE_SHA256);

  const Switches pin_only{{"ARDEVO_FFMPEG_SHA256", std::string(64, 'c')}};
  const auto from_pin = ffmpeg_source_from(lookup_in(pin_only));
  ASSERT_TRUE(from_pin);
  EXPECT_EQ(from_pin->url, FFMPEG_ARCHIVE_URL);
  EXPECT_EQ(from_pin->sha256, std::string(64, 'c'));
}

}  // namespace
}  // namespace ardevo
