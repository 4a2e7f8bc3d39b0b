// Temporary folders, environment overrides, fixtures made with the system's
// ffmpeg and scripted stand-ins for ffmpeg and ffprobe, for the media rooms'
// tests.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "support/temp_dir.h"

namespace ardevo::testing {

inline constexpr const char* SYSTEM_FFMPEG = "/usr/bin/ffmpeg";
inline constexpr const char* SYSTEM_FFPROBE = "/usr/bin/ffprobe";

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// A /bin/sh script, executable.
inline void write_script(const std::filesystem::path& path, std::string_view body) {
  write_file(path, "#!/bin/sh\n" + std::string(body));
  ::chmod(path.c_str(), 0755);
}

// Runs the system's ffmpeg or ffprobe with `args`; the whole run's output.
inline RunOutput run_system_tool(const char* tool, const std::vector<std::string>& args) {
  SpawnOptions options;
  options.argv = {tool};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  RunLimits limits;
  limits.timeout = std::chrono::minutes(2);
  auto run = run_process(options, limits);
  if (!run) throw std::runtime_error("could not start " + std::string(tool) + ": " + run.error());
  return std::move(*run);
}

// Makes a fixture file with the system's ffmpeg ("-y" and "-v error" added).
inline void make_fixture(const std::vector<std::string>& args) {
  std::vector<std::string> full{"-v", "error", "-y"};
  full.insert(full.end(), args.begin(), args.end());
  const RunOutput run = run_system_tool(SYSTEM_FFMPEG, full);
  if (!run.status.success()) throw std::runtime_error("fixture failed: " + run.err);
}

// ffprobe's "-show_entries" values of a file, one per line, as text.
inline std::string probe_entries(const std::filesystem::path& file, const std::string& entries,
                                 const std::string& streams = "") {
  std::vector<std::string> args{"-v", "error"};
  if (!streams.empty()) args.insert(args.end(), {"-select_streams", streams});
  args.insert(args.end(), {"-show_entries", entries, "-of", "default=nw=1:nk=1", file.string()});
  return run_system_tool(SYSTEM_FFPROBE, args).out;
}

// Every test gets its own data, cache and runtime folders, so the tools are
// found on PATH unless a test installs stand-ins in runtime_tools().
class MediaTest : public ::testing::Test {
 protected:
  MediaTest()
      : data_env_("XDG_DATA_HOME", (temp_ / "data").string()),
        cache_env_("XDG_CACHE_HOME", (temp_ / "cache").string()),
        language_env_("LANGUAGE", "en") {}

  // Where ffmpeg and ffprobe stand-ins go; they are found before PATH.
  std::filesystem::path runtime_tools() const {
    auto dir = temp_ / "data" / "com.tovaro.velparo" / "ffmpeg";
    std::filesystem::create_directories(dir);
    return dir;
  }

  std::filesystem::path file(std::string_view name) const { return temp_ / name; }

  TempDir temp_;

 private:
  ScopedEnv data_env_;
  ScopedEnv cache_env_;
  ScopedEnv language_env_;
};

}  // namespace ardevo::testing
