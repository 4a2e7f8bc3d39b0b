#include "engine_setup/link_resolution.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine_setup/deep_tree.h"

namespace ardevo {
namespace {

constexpr int kMaxLinkHops = 40;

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

// The unpacked tree as read from disk, with what each link resolves to.
class LinkedTree {
 public:
  // Reads the tree below `root`.
  int read(int root, const std::atomic<bool>& cancel) {
    nodes_.assign(1, Node{});
    nodes_[0].kind = Kind::folder;
    std::size_t current = 0;
    const TreeWalkHandlers reader{
        .entry = [&](int folder, const std::string& name, unsigned char type) {
          if (cancel.load()) return ECANCELED;
          Node node;
          node.parent = current;
          if (type == DT_DIR) {
            node.kind = Kind::folder;
          } else if (type == DT_LNK) {
            auto target = read_link_at(folder, name);
            if (!target) return target.error();
            node.kind = Kind::link;
            node.target = std::move(*target);
          }
          nodes_[current].children.emplace(name, nodes_.size());
          nodes_.push_back(std::move(node));
          return 0;
        },
        .enter = [&](const std::string& name) { current = nodes_[current].children.at(name); },
        .leave = [&](int, const std::string&) {
          current = nodes_[current].parent;
          return 0;
        },
    };
    return walk_tree_at(root, reader);
  }

  std::expected<bool, int> every_link_stays_inside(const std::atomic<bool>& cancel) {
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      if (nodes_[i].kind != Kind::link) continue;
      if (cancel.load()) return std::unexpected(ECANCELED);
      if (!resolve(i, 0)) return false;
    }
    return true;
  }

 private:
  enum class Kind { folder, file, link };
  enum class Progress { open, resolving, resolved };
  // A node of the tree, then `missing` names below it that do not exist.
  struct Place {
    std::size_t node = 0;
    std::size_t missing = 0;
  };
  struct Node {
    std::size_t parent = 0;
    Kind kind = Kind::file;
    std::unordered_map<std::string, std::size_t> children;
    // Links only.
    std::string target;
    Progress progress = Progress::open;
    Place place;
    int hops = 0;
  };

  // Resolves the link `link`, reached through `depth` other links; false
  // when it must be refused (and with it the whole tree).
  bool resolve(std::size_t link, int depth) {
    Node& node = nodes_[link];
    if (node.progress == Progress::resolved) return true;
    if (node.progress == Progress::resolving || depth >= kMaxLinkHops) return false;
    node.progress = Progress::resolving;
    const std::string_view target = node.target;
    if (target.empty() || target.front() == '/') return false;
    Place place{node.parent, 0};
    int hops = 1;
    std::size_t pos = 0;
    while (pos <= target.size()) {
      std::size_t end = target.find('/', pos);
      if (end == std::string_view::npos) end = target.size();
      const std::string_view part = target.substr(pos, end - pos);
      pos = end + 1;
      // The system goes on below a file only to fail; such a link is refused.
      if (place.missing == 0 && nodes_[place.node].kind == Kind::file) return false;
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        if (place.missing > 0) {
          --place.missing;
        } else if (place.node == 0) {
          return false;
        } else {
          place.node = nodes_[place.node].parent;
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
        continue;
      }
      const std::size_t next = found->second;
      if (nodes_[next].kind != Kind::link) {
        place = {next, 0};
        continue;
      }
      if (!resolve(next, depth + 1)) return false;
      hops += nodes_[next].hops;
      if (hops > kMaxLinkHops) return false;
      place = nodes_[next].place;
    }
    node.place = place;
    node.hops = hops;
    node.progress = Progress::resolved;
    return true;
  }

  std::vector<Node> nodes_;
};

}  // namespace

std::expected<bool, int> every_link_stays_inside(int root, const std::atomic<bool>& cancel) {
  LinkedTree tree;
  if (int error = tree.read(root, cancel)) return std::unexpected(error);
  return tree.every_link_stays_inside(cancel);
}

}  // namespace ardevo
