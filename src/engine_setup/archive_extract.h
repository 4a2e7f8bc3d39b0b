// Unpacking a downloaded runtime archive (ZIP, or gzip-compressed tar when the
// name ends in ".tar.gz") into a folder, under one set of entry-name rules.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <string>

namespace ardevo {

// Every entry must name a place below `folder`; nothing is written through a
// link, and a link entry may only point inside the folder. The cancel flag is
// read before the start and between entries. Executable entries stay
// executable.
std::expected<void, std::string> extract_archive(const std::filesystem::path& archive,
                                                 const std::filesystem::path& folder,
                                                 const std::atomic<bool>& cancel);

}  // namespace ardevo
