// Temporary folders, environment overrides, scripted stand-ins for ffmpeg and
// build archives for the ffmpeg room's tests.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/temp_dir.h"

namespace ardevo::testing {

void write_file(const std::filesystem::path& path, std::string_view bytes);
std::string read_file(const std::filesystem::path& path);
// A /bin/sh script, executable.
void write_script(const std::filesystem::path& path, std::string_view body);
// A stand-in program that answers "-version" with exit code `version_exit`.
void write_fake_tool(const std::filesystem::path& path, int version_exit = 0);

struct ArchiveEntry {
  std::string name;  // "top/bin/ffmpeg"; a name ending in "/" is a folder
  std::string content;
  unsigned mode = 0755;
};
// The entries packed as a tar.xz, or a ZIP when `zip`.
std::string make_archive(const std::vector<ArchiveEntry>& entries, bool zip = false);
// A build archive whose "<top>/bin/" holds ffmpeg and ffprobe answering
// "-version" with `version_exit`.
std::string make_build_archive(std::string_view top = "ffmpeg-test-build", int version_exit = 0);

std::string sha256_hex(std::string_view bytes);

// Records "ffmpeg-progress" payloads. The process-wide callback slot can be
// set once, so one recorder serves every test of the binary.
struct ProgressRecord {
  nlohmann::json payload;
  std::chrono::steady_clock::time_point at;
};
void install_progress_recorder();
void clear_progress();
std::vector<ProgressRecord> recorded_progress();
std::vector<std::string> recorded_phases();  // consecutive repeats kept

}  // namespace ardevo::testing
