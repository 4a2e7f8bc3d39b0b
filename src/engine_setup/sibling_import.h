// Copying an engine folder or file of the sibling application into the
// engine root, with progress.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <string>

#include "engine_setup/engine_root.h"
#include "engine_setup/progress.h"

namespace ardevo {

// Begins a step and copies every file below `source` to the same place below
// `destination`. A source that is "/", the home folder, an XDG user folder or
// an ancestor of the home folder is refused before anything is copied.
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
