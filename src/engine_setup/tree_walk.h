// Listing every file below a folder, depth first, without leaving the tree.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace ardevo {

// Appends the files below `folder` in listing order, each sub-folder's
// content at its place; folders themselves are not listed. A link is
// followed only when it leads to a place inside the folder's tree, and no
// folder is entered twice, so links to an ancestor or to "/" neither loop
// nor lead out. Fails with the system's text when a folder cannot be listed.
std::expected<void, std::string> walk_directory(const std::filesystem::path& folder,
                                                std::vector<std::filesystem::path>& files);

// True when `path`, with every link resolved, lies inside `tree` (resolved
// the same way) or is `tree` itself.
bool resolves_inside(const std::filesystem::path& path, const std::filesystem::path& tree);

}  // namespace ardevo
