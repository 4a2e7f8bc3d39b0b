// Copying one engine file with progress and cancellation.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "engine_setup/progress.h"

namespace ardevo {

// Copies `source` to `target` through "<target>.part", in 1 MiB pieces,
// adding the bytes to `counter` and reporting against `total` under the
// throttling rule. Only a regular file is copied: `source` is opened without
// waiting and not through a link in its own place, so a pipe, a socket or a
// device fails at once. A target that already has the source's size is
// counted and kept. On cancel or any failure the ".part" file is removed.
// Executable bits of the source are kept. A failure other than a cancel
// names the reporter's step, the file and the reason.
std::expected<void, std::string> copy_file_with_progress(EngineProgressReporter& reporter,
                                                         const std::atomic<bool>& cancel,
                                                         const std::filesystem::path& source,
                                                         const std::filesystem::path& target,
                                                         std::uint64_t& counter,
                                                         std::uint64_t total);

// Gives `target` the file that an earlier copy of `source` made at `copy`,
// as one more name of that file (a hard link through "<target>.part"), and
// counts its size like a copy; copies `source` as above where the system
// cannot link. A target that is already that file is counted and kept.
std::expected<void, std::string> name_copied_file_with_progress(EngineProgressReporter& reporter,
                                                                const std::atomic<bool>& cancel,
                                                                const std::filesystem::path& source,
                                                                const std::filesystem::path& copy,
                                                                const std::filesystem::path& target,
                                                                std::uint64_t& counter,
                                                                std::uint64_t total);

// `path` with ".part" appended to its file name.
std::filesystem::path part_file_of(const std::filesystem::path& path);

}  // namespace ardevo
