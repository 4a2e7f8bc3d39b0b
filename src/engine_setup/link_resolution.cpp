#include "engine_setup/link_resolution.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "engine_setup/deep_tree.h"
#include "core/path_parts.h"

namespace ardevo {
namespace {

constexpr int kMaxLinkHops = 40;

// Paths here are absolute, normal and without a trailing separator, "/"
// being the one path that ends in one.
bool is_below(const std::string& path, const std::string& folder) {
  if (folder == "/") return path != "/";
  return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

// Above "/" is "/" itself.
std::string parent_of(const std::string& path) { return parent_part(path).value_or("/"); }

std::expected<std::string, int> read_link_at(int folder, const std::string& name) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t got = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    if (got < 0) return std::unexpected(errno);
    if (static_cast<std::size_t>(got) < target.size()) {
      target.resize(static_cast<std::size_t>(got));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

}  // namespace

std::expected<UnpackedTree, int> UnpackedTree::read(int root, const std::atomic<bool>& cancel,
                                                    std::size_t max_entries) {
  UnpackedTree tree;
  tree.max_entries_ = max_entries;
  std::vector<Node>& nodes = tree.nodes_;
  nodes.assign(1, Node{});
  nodes[0].kind = Kind::folder;
  std::size_t current = 0;
  const TreeWalkHandlers reader{
      .entry = [&](int folder, const std::string& name, unsigned char type) {
        if (cancel.load()) return ECANCELED;
        if (nodes.size() > max_entries) return E2BIG;  // nodes[0] is the root
        Node node;
        node.name = name;
        node.parent = current;
        if (type == DT_DIR) {
          node.kind = Kind::folder;
        } else if (type == DT_LNK) {
          auto target = read_link_at(folder, name);
          if (!target) return target.error();
          node.kind = Kind::link;
          node.target = std::move(*target);
        }
        nodes[current].children.emplace(name, nodes.size());
        nodes[current].listing.push_back(nodes.size());
        nodes.push_back(std::move(node));
        return 0;
      },
      .enter = [&](const std::string& name) { current = nodes[current].children.at(name); },
      .leave = [&](int, const std::string&) {
        current = nodes[current].parent;
        return 0;
      },
  };
  if (int error = walk_tree_at(root, reader)) return std::unexpected(error);
  return tree;
}

void UnpackedTree::set_real_path(const std::filesystem::path& real_path) {
  std::string real = real_path.lexically_normal().string();
  while (real.size() > 1 && real.back() == '/') real.pop_back();
  root_real_ = std::move(real);
}

std::expected<bool, int> UnpackedTree::every_link_stays_inside(const std::atomic<bool>& cancel) {
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i].kind != Kind::link) continue;
    if (cancel.load()) return std::unexpected(ECANCELED);
    if (!resolve(i, 0) || nodes_[i].place.outside > 0) return false;
  }
  return true;
}

std::expected<std::optional<UnpackedTree::File>, int> UnpackedTree::first_file(
    const std::function<bool(const std::string& name)>& wanted, const std::atomic<bool>& cancel) {
  std::optional<File> first;
  auto walked = each_file(
      [&](File file) {
        if (!wanted(file.reached.filename().string())) return false;
        first = std::move(file);
        return true;
      },
      cancel, false);
  if (!walked) return std::unexpected(walked.error());
  return first;
}

std::expected<std::vector<UnpackedTree::File>, int> UnpackedTree::files(const std::atomic<bool>& cancel) {
  std::vector<File> all;
  auto walked = each_file(
      [&](File file) {
        all.push_back(std::move(file));
        return false;
      },
      cancel, true);
  if (!walked) return std::unexpected(walked.error());
  return all;
}

// The walk of files and first_file: hands each file to `take` until it
// answers true. With `every_name` a folder is walked under each name that
// reaches it, else only under the first.
std::expected<void, int> UnpackedTree::each_file(const std::function<bool(File file)>& take,
                                                 const std::atomic<bool>& cancel,
                                                 bool every_name) {
  // A folder being walked: the entry the walk came in by (none for the
  // root) and the next of its entries.
  struct Level {
    std::size_t folder;
    std::size_t via;
    std::size_t next = 0;
  };
  // Folders the walk is inside of, and with `every_name` false also those
  // it has left.
  std::vector<bool> entered(nodes_.size(), false);
  entered[0] = true;
  std::vector<Level> levels{{0, 0}};
  std::size_t met = 0;
  while (!levels.empty()) {
    Level& level = levels.back();
    const std::vector<std::size_t>& listing = nodes_[level.folder].listing;
    if (level.next == listing.size()) {
      if (every_name) entered[level.folder] = false;
      levels.pop_back();
      continue;
    }
    if (cancel.load()) return std::unexpected(ECANCELED);
    if (++met > max_entries_) return std::unexpected(E2BIG);
    const std::size_t entry = listing[level.next++];
    std::size_t found = entry;
    if (nodes_[entry].kind == Kind::link) {
      if (!resolve(entry, 0)) continue;
      const Place& place = nodes_[entry].place;
      if (place.dangling || place.outside > 0) continue;
      found = place.node;
    }
    if (nodes_[found].kind == Kind::folder) {
      if (entered[found]) continue;
      entered[found] = true;
      levels.push_back({found, entry});
      continue;
    }
    File file;
    for (std::size_t i = 1; i < levels.size(); ++i) file.reached /= nodes_[levels[i].via].name;
    file.reached /= nodes_[entry].name;
    file.location = location_of(found);
    if (take(std::move(file))) return {};
  }
  return {};
}

std::vector<std::string> UnpackedTree::location_of(std::size_t node) const {
  std::vector<std::string> names;
  for (; node != 0; node = nodes_[node].parent) names.push_back(nodes_[node].name);
  std::reverse(names.begin(), names.end());
  return names;
}

// Resolves the link `link`, reached through `depth` other links; false when
// it must be refused (and with it the whole tree). A refusal is kept, so a
// link reached only through a refused one is refused as well.
bool UnpackedTree::resolve(std::size_t link, int depth) {
  Node& node = nodes_[link];
  if (node.progress == Progress::resolved) return true;
  if (node.progress != Progress::open || depth >= kMaxLinkHops) return false;
  node.progress = Progress::resolving;
  int hops = 1;
  const std::optional<Place> place = follow(link, depth, hops);
  if (!place) {
    node.progress = Progress::refused;
    return false;
  }
  node.place = *place;
  node.hops = hops;
  node.progress = Progress::resolved;
  return true;
}

// Where the target of `link` leads, counting in `hops` the links it takes.
std::optional<UnpackedTree::Place> UnpackedTree::follow(std::size_t link, int depth, int& hops) {
  const std::string_view target = nodes_[link].target;
  if (target.empty()) return std::nullopt;
  Place place{nodes_[link].parent, 0, false, 0};
  if (target.front() == '/') {
    if (!root_real_) return std::nullopt;
    const auto top = place_of_real_path("/");
    if (!top) return std::nullopt;
    place = *top;
  }
  std::size_t pos = 0;
  while (pos <= target.size()) {
    std::size_t end = target.find('/', pos);
    if (end == std::string_view::npos) end = target.size();
    const std::string_view part = target.substr(pos, end - pos);
    pos = end + 1;
    // The system goes on below a file only to fail; such a link is refused.
    if (place.outside > 0 ? !outside_[place.outside - 1].folder
                          : place.missing == 0 && nodes_[place.node].kind == Kind::file) {
      return std::nullopt;
    }
    if (part.empty() || part == ".") continue;
    const bool dangling = place.dangling;
    if (place.outside > 0) {
      // Outside the tree the system answers; its answer has no link left.
      const std::string& here = outside_[place.outside - 1].path;
      auto next = part == ".." ? place_of_real_path(parent_of(here)) : look_up_outside(join_path(here, part));
      if (!next) return std::nullopt;
      place = *next;
      place.dangling = place.dangling || dangling;
      continue;
    }
    if (part == "..") {
      if (place.missing > 0) {
        --place.missing;
      } else if (place.node != 0) {
        place.node = nodes_[place.node].parent;
      } else if (!root_real_) {
        return std::nullopt;
      } else {
        auto up = place_of_real_path(parent_of(*root_real_));
        if (!up) return std::nullopt;
        place = *up;
        place.dangling = dangling;
      }
      continue;
    }
    if (place.missing > 0) {
      ++place.missing;
      continue;
    }
    const auto& children = nodes_[place.node].children;
    const auto found = children.find(std::string(part));
    if (found == children.end()) {
      place.missing = 1;
      place.dangling = true;
      continue;
    }
    const std::size_t next = found->second;
    if (nodes_[next].kind != Kind::link) {
      place = {next, 0, dangling, 0};
      continue;
    }
    if (!resolve(next, depth + 1)) return std::nullopt;
    hops += nodes_[next].hops;
    if (hops > kMaxLinkHops) return std::nullopt;
    place = nodes_[next].place;
    place.dangling = place.dangling || dangling;
  }
  return place;
}

// The place of a real path (absolute, no link on the way): inside the tree
// by its names, else outside, where `folder` tells what it is. Nothing when
// the tree as read lacks it.
std::optional<UnpackedTree::Place> UnpackedTree::place_of_real_path(const std::string& real,
                                                                    bool folder) {
  if (real == *root_real_) return Place{};
  if (!is_below(real, *root_real_)) {
    const auto [at, added] = outside_index_.try_emplace(real, outside_.size());
    if (added) outside_.push_back({real, folder});
    return Place{0, 0, false, at->second + 1};
  }
  Place place;
  const std::string_view rest =
      std::string_view(real).substr(*root_real_ == "/" ? 1 : root_real_->size() + 1);
  std::size_t pos = 0;
  while (pos <= rest.size()) {
    std::size_t end = rest.find('/', pos);
    if (end == std::string_view::npos) end = rest.size();
    const auto& children = nodes_[place.node].children;
    const auto found = children.find(std::string(rest.substr(pos, end - pos)));
    if (found == children.end() || nodes_[found->second].kind == Kind::link) return std::nullopt;
    place.node = found->second;
    pos = end + 1;
  }
  return place;
}

// Where the system resolves `path`, a real folder outside the tree joined
// with one name. The root's own real path needs no asking; any other path
// is asked once.
std::optional<UnpackedTree::Place> UnpackedTree::look_up_outside(const std::string& path) {
  if (path == *root_real_ || is_below(*root_real_, path)) return place_of_real_path(path);
  const auto known = looked_up_.find(path);
  if (known != looked_up_.end()) return known->second;
  std::error_code error;
  const std::filesystem::path real = std::filesystem::canonical(path, error);
  std::optional<Place> place;
  if (!error) {
    const bool folder = std::filesystem::is_directory(real, error);
    if (!error) place = place_of_real_path(real.string(), folder);
  }
  looked_up_.emplace(path, place);
  return place;
}

}  // namespace ardevo
