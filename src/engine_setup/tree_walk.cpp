/*
 * Lists the files below a folder. It resolves the folder's real path once, opens it as a directory
 * descriptor and hands that descriptor to UnpackedTree, which reads the tree and returns, for each
 * file, the name it was reached by and its link-free location. Those locations are joined back
 * onto the folder as the caller gave it. The errno codes from the tree become the cancel message,
 * the too-many-files message or the system's text.
 */
#include "engine_setup/tree_walk.h"

#include <fcntl.h>

#include <cerrno>
#include <utility>

#include "core/handles.h"
#include "engine_setup/link_resolution.h"
#include "engine_setup/messages.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;

// Compares whole components, so "/a/b" lies within "/a" but "/ab" does not, because "ab" differs
// from "a".
bool is_within(const fs::path& inner, const fs::path& outer) {
  auto a = inner.begin();
  for (auto b = outer.begin(); b != outer.end(); ++b, ++a) {
    if (b->empty()) continue;  // a trailing separator
    if (a == inner.end() || *a != *b) return false;
  }
  return true;
}

}  // namespace

bool resolves_inside(const fs::path& path, const fs::path& tree) {
  std::error_code error;
  // Both sides are resolved before the comparison, so links and ".." cannot make a match, and a
  // path that does not exist gives false.
  const fs::path real = fs::canonical(path, error);
  if (error) return false;
  const fs::path real_tree = fs::canonical(tree, error);
  if (error) return false;
  return is_within(real, real_tree);
}

std::expected<std::vector<WalkedFile>, std::string> walk_directory(const fs::path& folder,
                                                                   const std::atomic<bool>& cancel,
                                                                   std::size_t max_entries) {
  namespace msg = engine_messages;
  const auto failure = [](int error) {
    if (error == ECANCELED) return msg::text(msg::CANCELLED);
    if (error == E2BIG) return msg::text(msg::TOO_MANY_FILES);
    return msg::os_error_text(error);
  };
  // The one look-up by path: where the folder itself lies.
  std::error_code error;
  const fs::path real_root = fs::canonical(folder, error);
  if (error) return std::unexpected(msg::os_error_text(error));
  // O_DIRECTORY makes a path that resolves to something other than a folder fail here with the
  // system's text.
  UniqueFd root(::open(real_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root) return std::unexpected(msg::os_error_text(errno));
  auto tree = UnpackedTree::read(root.get(), cancel, max_entries);
  if (!tree) return std::unexpected(failure(tree.error()));
  tree->set_real_path(real_root);
  auto found = tree->files(cancel);
  if (!found) return std::unexpected(failure(found.error()));
  std::vector<WalkedFile> files;
  files.reserve(found->size());
  for (auto& file : *found) {
    // The path is built from `folder` as the caller gave it, not from real_root, so the returned
    // paths keep the caller's spelling.
    fs::path path = folder;
    for (const auto& name : file.location) path /= name;
    files.push_back({std::move(file.reached), std::move(path)});
  }
  return files;
}

}  // namespace ardevo
