// Unpacking a downloaded runtime archive (ZIP, or gzip-compressed tar when the
// name ends in ".tar.gz") into a folder, under one set of entry-name rules.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "engine_setup/link_resolution.h"

namespace ardevo {

// Work on the unpacked tree, open as `folder`, before it takes the
// destination's place; its failure fails the extraction.
using UnpackedTreeStep =
    std::function<std::expected<void, std::string>(UnpackedTree& tree, int folder)>;

// Every entry must name a place below `folder`; nothing is written through a
// link, and every link, followed through the others, must lead inside the
// folder. The entries go to a new folder beside `folder` that replaces it
// only once the whole archive is unpacked within `byte_limit` bytes and
// `before_replace` (when given) has succeeded on it; a failed or cancelled
// extraction removes all it wrote and leaves `folder` as it was.
// The cancel flag is read before the start, between entries, during the link
// check and once more before `folder` is replaced. Link texts count against
// `byte_limit` as well. Executable entries stay executable.
// A tar archive that cannot be read or written fails with the extraction
// message alone; the entry and link rules and the byte limit name their
// reason after it.
std::expected<void, std::string> extract_archive(const std::filesystem::path& archive,
                                                 const std::filesystem::path& folder,
                                                 const std::atomic<bool>& cancel,
                                                 std::uint64_t byte_limit,
                                                 const UnpackedTreeStep& before_replace = {});

}  // namespace ardevo
