// The four engine downloads, read as data from "engine-downloads.json" beside
// the executable, or from a file the hosting program names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine_setup/verified_download.h"

namespace ardevo {

inline constexpr const char* ENGINE_DOWNLOADS_FILE = "engine-downloads.json";

struct EngineDownloads {
  EngineDownload translation_runtime;
  EngineDownload translation_model;
  EngineDownload speech_runtime;
  EngineDownload speech_model;

  // Every record has a plain file name, an address, a size and a digest of
  // 64 lower-case hexadecimal characters; nothing is fetched otherwise.
  bool configured() const;
  std::uint64_t total_bytes() const;
};

// The records from `file`; records that are missing or of the wrong shape
// stay empty (not configured).
EngineDownloads read_engine_downloads(const std::filesystem::path& file);
// The records of this run: `file` when given, else the one beside the
// executable.
EngineDownloads engine_downloads(const std::optional<std::filesystem::path>& file);

}  // namespace ardevo
