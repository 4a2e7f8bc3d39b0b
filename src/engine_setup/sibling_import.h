// Copying an engine folder or file of the sibling application into the
// engine root, with progress.
#pragma once

#include <atomic>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

#include "engine_setup/engine_root.h"
#include "engine_setup/progress.h"

namespace ardevo {

// The most entries the copy of one folder meets, each name counted: a
// runtime is a few dozen files, and a folder that links reach under many
// names must not grow the copy without end.
inline constexpr std::size_t IMPORT_COPY_ENTRY_LIMIT = 65536;

// Begins a step and copies every file below `source` to the same place below
// `destination`, a folder reached through links under each of its names (a
// file reached by several names is stored once, under all of them). A
// source that is "/", the home folder, an XDG user folder or an ancestor of
// the home folder is refused before anything is copied.
std::expected<void, std::string> import_engine_item(EngineProgressReporter& reporter,
                                                    const std::atomic<bool>& cancel,
                                                    const EngineSetupPlaces& places,
                                                    std::string label,
                                                    const std::filesystem::path& source,
                                                    const std::filesystem::path& destination);

// Begins a step and copies one file.
std::expected<void, std::string> import_engine_file(EngineProgressReporter& reporter,
                                                    const std::atomic<bool>& cancel,
                                                    std::string label,
                                                    const std::filesystem::path& source,
                                                    const std::filesystem::path& destination);

}  // namespace ardevo
