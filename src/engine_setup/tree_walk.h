// Listing every file below a folder, depth first, without leaving the tree.
#pragma once

#include <atomic>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace ardevo {

// A file that a walk of a folder reached.
struct WalkedFile {
  // Below the folder, through the links the walk followed.
  std::filesystem::path reached;
  // The file itself: the folder, then the names down to it with no link on
  // the way.
  std::filesystem::path path;
};

// The files below `folder` in listing order, each sub-folder's content at
// its place, under every name by which following links reaches them;
// folders themselves are not listed. The tree is read once through
// descriptors and each link is resolved once on it (see UnpackedTree); a
// way through places outside the tree is resolved by the system, once per
// place. A link is followed only when it leads to a place inside the
// folder's tree, and never into a folder the walk is inside of, so links to
// an ancestor or to "/" neither loop nor lead out. The cancel flag is read
// at every entry. Fails with the system's text when a folder cannot be
// listed, "Cancelled" once `cancel` is set, and the too-many-files message
// once it has met more than `max_entries` entries (files, folders and links
// alike, each name counted).
std::expected<std::vector<WalkedFile>, std::string> walk_directory(
    const std::filesystem::path& folder, const std::atomic<bool>& cancel,
    std::size_t max_entries = std::numeric_limits<std::size_t>::max());

// True when `path`, with every link resolved, lies inside `tree` (resolved
// the same way) or is `tree` itself.
bool resolves_inside(const std::filesystem::path& path, const std::filesystem::path& tree);

}  // namespace ardevo
