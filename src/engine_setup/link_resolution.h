// An unpacked tree read from disk once, and where its links lead once every
// link on their way is followed, as the system follows them.
#pragma once

#include <atomic>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ardevo {

// Links are resolved on the tree as read, never through a path: a target is
// followed component by component, a component that is a link is replaced
// by where that link leads, ".." leaves the folder reached so far, and a
// component that does not exist counts as a folder. Each link is resolved
// once, so the work grows with the size of the tree and of the link texts,
// and a deep tree or a long path resolves like any other. A way that leaves
// the tree is followed outside as the system follows it, each place outside
// asked of the system once. Answers fail with ECANCELED once `cancel` is set.
class UnpackedTree {
 public:
  // Reads the tree below the open folder `root` without following a link;
  // fails with the error number when it cannot be read, and with E2BIG once
  // it has met more than `max_entries` entries (files, folders and links).
  // The walks below meet at most as many entries, each name counted.
  static std::expected<UnpackedTree, int> read(
      int root, const std::atomic<bool>& cancel,
      std::size_t max_entries = std::numeric_limits<std::size_t>::max());

  // Where the root lies: its absolute path with no link on the way. Links
  // may then leave the tree, by ".." or an absolute target, and come back in
  // as the system resolves them, also through links outside the tree (a
  // home folder that is itself a link); a link that ends outside is
  // refused. Without it every way out of the tree is refused. Set before any
  // link is resolved.
  void set_real_path(const std::filesystem::path& real_path);

  // True when every link leads to a place inside the tree. A link is refused
  // when it is empty, absolute or climbs above the root (unless the real
  // path is known and the way comes back in), goes on below a file, loops,
  // or needs more than 40 links to resolve.
  std::expected<bool, int> every_link_stays_inside(const std::atomic<bool>& cancel);

  // A file as the walk reaches it, and where it lies.
  struct File {
    // Below the root, through the links the walk followed.
    std::filesystem::path reached;
    // The folders and the name of the file itself below the root: no link
    // on the way, and the file is not a link.
    std::vector<std::string> location;
  };

  // Every file below the root under every name by which following links
  // reaches it, in walk order. The walk takes each folder's entries in
  // listing order, a sub-folder's content at its place; it follows a link
  // that resolves to an existing file or folder of the tree (a link refused
  // above, or one reached through a refused link, is not followed), so a
  // folder reached by several names is walked under each of them; a link to
  // a folder the walk is inside of (a loop) is not followed. The cancel flag
  // is read at every entry, and the walk fails with E2BIG once it has met
  // more entries than the tree was read with, each name counted.
  std::expected<std::vector<File>, int> files(const std::atomic<bool>& cancel);

  // The first file of that walk whose name `wanted` accepts. A folder walked
  // once holds no such name under any other name either, so this walk
  // enters each folder once.
  std::expected<std::optional<File>, int> first_file(
      const std::function<bool(const std::string& name)>& wanted, const std::atomic<bool>& cancel);

 private:
  enum class Kind { folder, file, link };
  enum class Progress { open, resolving, resolved, refused };
  // A node of the tree, then `missing` names below it that do not exist;
  // `dangling` once a name on the way did not exist. With `outside` > 0 the
  // place is outside the tree: the real path outside_[outside - 1].
  struct Place {
    std::size_t node = 0;
    std::size_t missing = 0;
    bool dangling = false;
    std::size_t outside = 0;
  };
  struct Node {
    std::string name;
    std::size_t parent = 0;
    Kind kind = Kind::file;
    std::unordered_map<std::string, std::size_t> children;
    std::vector<std::size_t> listing;  // the children in listing order
    // Links only.
    std::string target;
    Progress progress = Progress::open;
    Place place;
    int hops = 0;
  };

  bool resolve(std::size_t link, int depth);
  std::optional<Place> follow(std::size_t link, int depth, int& hops);
  std::optional<Place> place_of_real_path(const std::string& real, bool folder = true);
  std::optional<Place> look_up_outside(const std::string& path);
  std::vector<std::string> location_of(std::size_t node) const;
  std::expected<void, int> each_file(const std::function<bool(File file)>& take,
                                     const std::atomic<bool>& cancel, bool every_name);

  std::vector<Node> nodes_;
  std::size_t max_entries_ = std::numeric_limits<std::size_t>::max();
  // The root's real path, when known.
  std::optional<std::string> root_real_;
  // Real paths outside the tree that links lead to, each once.
  struct OutsidePlace {
    std::string path;
    bool folder;
  };
  std::vector<OutsidePlace> outside_;
  std::unordered_map<std::string, std::size_t> outside_index_;
  // Where the system resolved each path outside the tree asked of it.
  std::unordered_map<std::string, std::optional<Place>> looked_up_;
};

}  // namespace ardevo
