// One installation of the engines, by download or by import, and the search
// for the sibling application's usable folder.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine_setup/download_records.h"
#include "engine_setup/engine_root.h"
#include "engine_setup/progress.h"

namespace ardevo {

// What one installation works with.
struct EngineInstallSetup {
  EngineSetupPlaces places;
  EngineDownloads downloads;
  EngineProgressSink progress;
};

// The first sibling folder, other than the engine root, that holds a
// readable installation.
std::optional<std::filesystem::path> probe_engine_status(const std::optional<std::string>& root,
                                                         const EngineSetupPlaces& places);

// The most entries engine_import_bytes meets in each runtime folder: the
// engine status counts on the main thread, and a runtime is a few dozen files.
inline constexpr std::size_t IMPORT_SIZE_ENTRY_LIMIT = 4096;

// The bytes an import from `sibling` copies: its two runtime folders and its
// three files; none when its installation cannot be read or imported, or a
// runtime folder holds more than IMPORT_SIZE_ENTRY_LIMIT entries.
std::optional<std::uint64_t> engine_import_bytes(const std::filesystem::path& sibling);

// Installs into the engine root from `source` ("download" or "import"),
// then writes and reads back both records. A download writes the program's
// own chat template (TRANSLATION_CHAT_TEMPLATE). The records of an earlier
// installation stay while this one runs; after a failure they stay only when
// they still read back with every file in place, and no new record is left.
std::expected<void, std::string> run_engine_install(const EngineInstallSetup& setup,
                                                    const std::atomic<bool>& cancel,
                                                    std::string_view source,
                                                    const std::optional<std::string>& root);

}  // namespace ardevo
