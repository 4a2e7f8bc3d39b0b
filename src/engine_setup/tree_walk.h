// Listing every file below a folder, depth first, without leaving the tree.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace ardevo {

// Appends the files below `folder` in listing order, each sub-folder's
// content at its place; folders themselves are not listed. A link is
// followed only when it leads to a place inside the folder's tree, and no
// folder is entered twice, so links to an ancestor or to "/" neither loop
// nor lead out. Fails with the system's text when a folder cannot be listed,
// and with the too-many-files message once it has met more than
// `max_entries` entries (files, folders and links alike).
std::expected<void, std::string> walk_directory(
    const std::filesystem::path& folder, std::vector<std::filesystem::path>& files,
    std::size_t max_entries = std::numeric_limits<std::size_t>::max());

// True when `path`, with every link resolved, lies inside `tree` (resolved
// the same way) or is `tree` itself.
bool resolves_inside(const std::filesystem::path& path, const std::filesystem::path& tree);

}  // namespace ardevo
