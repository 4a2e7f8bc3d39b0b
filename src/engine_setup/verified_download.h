// Downloading one engine file so that, on success, it holds exactly the
// expected bytes.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "engine_setup/progress.h"

namespace ardevo {

struct EngineDownload {
  std::string file_name;
  std::string url;
  std::string sha256;  // 64 lower-case hexadecimal characters
  std::uint64_t size = 0;
};

// Begins a step, keeps a destination that already has the right size and
// digest, else downloads to "<destination>.part" (at most three attempts,
// 2 s apart), checks size and SHA-256 and moves it onto the destination.
// No ".part" file is left after a failure or a cancel. Blocks the thread.
std::expected<void, std::string> fetch_engine_archive(EngineProgressReporter& reporter,
                                                      const std::atomic<bool>& cancel,
                                                      std::string label,
                                                      const EngineDownload& record,
                                                      const std::filesystem::path& destination);

// The SHA-256 of a file, read in 1 MiB blocks; none when it cannot be read.
std::optional<std::string> sha256_of_file(const std::filesystem::path& path);

}  // namespace ardevo
