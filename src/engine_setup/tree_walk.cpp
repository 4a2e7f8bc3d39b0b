#include "engine_setup/tree_walk.h"

#include <sys/stat.h>

#include <set>
#include <utility>

#include "engine_setup/messages.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;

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
  const fs::path real = fs::canonical(path, error);
  if (error) return false;
  const fs::path real_tree = fs::canonical(tree, error);
  if (error) return false;
  return is_within(real, real_tree);
}

std::expected<void, std::string> walk_directory(const fs::path& folder,
                                                std::vector<fs::path>& files,
                                                std::size_t max_entries) {
  namespace msg = engine_messages;
  std::error_code error;
  const fs::path real_root = fs::canonical(folder, error);
  if (error) return std::unexpected(msg::os_error_text(error));

  std::set<std::pair<dev_t, ino_t>> entered;
  auto enter = [&](const fs::path& dir) {
    struct stat info{};
    if (::stat(dir.c_str(), &info) != 0) return false;
    return entered.insert({info.st_dev, info.st_ino}).second;
  };
  enter(folder);

  // Each folder is listed whole and closed before its sub-folders are
  // walked, so a deep tree holds no descriptor per level. Entries count
  // against the bound as they are listed.
  struct Listing {
    std::vector<fs::directory_entry> entries;
    std::size_t next = 0;
  };
  std::size_t met = 0;
  auto list = [&](const fs::path& dir, std::vector<Listing>& stack) -> std::expected<void, std::string> {
    Listing listing;
    fs::directory_iterator it(dir, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
      if (++met > max_entries) return std::unexpected(msg::text(msg::TOO_MANY_FILES));
      listing.entries.push_back(*it);
    }
    if (error) return std::unexpected(msg::os_error_text(error));
    stack.push_back(std::move(listing));
    return {};
  };
  std::vector<Listing> stack;
  if (auto listed = list(folder, stack); !listed) return listed;
  while (!stack.empty()) {
    auto& current = stack.back();
    if (current.next == current.entries.size()) {
      stack.pop_back();
      continue;
    }
    const fs::directory_entry entry = std::move(current.entries[current.next++]);

    std::error_code kind_error;
    const bool link = entry.is_symlink(kind_error);
    if (link) {
      const fs::path target = fs::canonical(entry.path(), kind_error);
      if (kind_error || !is_within(target, real_root)) continue;  // dangling or outside
    }
    if (entry.is_directory(kind_error)) {
      if (!enter(entry.path())) continue;
      if (auto listed = list(entry.path(), stack); !listed) return listed;
      continue;
    }
    files.push_back(entry.path());
  }
  return {};
}

}  // namespace ardevo
