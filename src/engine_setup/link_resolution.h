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
// and a deep tree or a long path resolves like any other. Answers fail with
// ECANCELED once `cancel` is set.
class UnpackedTree {
 public:
  // Reads the tree below the open folder `root` without following a link;
  // fails with the error number when it cannot be read, and with E2BIG once
  // it has met more than `max_entries` entries (files, folders and links).
  static std::expected<UnpackedTree, int> read(
      int root, const std::atomic<bool>& cancel,
      std::size_t max_entries = std::numeric_limits<std::size_t>::max());

  // Where the root lies: its absolute path with no link on the way. Links
  // may then leave the tree and come back in by the names on that path, and
  // an absolute target may name a place inside the tree, as the system
  // resolves them; any other way out of the tree is refused. Set before any
  // link is resolved.
  void set_real_path(const std::filesystem::path& real_path);

  // True when every link leads to a place inside the tree. A link is refused
  // when it is empty, absolute or climbs above the root (unless the real
  // path allows the way), goes on below a file, loops, or needs more than 40
  // links to resolve.
  std::expected<bool, int> every_link_stays_inside(const std::atomic<bool>& cancel);

  // A file as the walk reaches it, and where it lies.
  struct File {
    // Below the root, through the links the walk followed.
    std::filesystem::path reached;
    // The folders and the name of the file itself below the root: no link
    // on the way, and the file is not a link.
    std::vector<std::string> location;
  };

  // The first file, in walk order, whose name `wanted` accepts. The walk
  // takes each folder's entries in listing order, a sub-folder's content at
  // its place; it follows a link that resolves to an existing file or folder
  // of the tree (a link refused above, or one reached through a refused
  // link, is not followed) and never enters a folder twice. The cancel flag
  // is read at every entry.
  std::expected<std::optional<File>, int> first_file(
      const std::function<bool(const std::string& name)>& wanted, const std::atomic<bool>& cancel);

  // Every file the same walk reaches, in walk order.
  std::expected<std::vector<File>, int> files(const std::atomic<bool>& cancel);

 private:
  enum class Kind { folder, file, link };
  enum class Progress { open, resolving, resolved, refused };
  // A node of the tree, then `missing` names below it that do not exist;
  // `dangling` once a name on the way did not exist. With `above` > 0 the
  // place is that many folders above the root, on its real path (node 0).
  struct Place {
    std::size_t node = 0;
    std::size_t missing = 0;
    bool dangling = false;
    std::size_t above = 0;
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
  std::vector<std::string> location_of(std::size_t node) const;
  std::expected<void, int> each_file(const std::function<bool(File file)>& take,
                                     const std::atomic<bool>& cancel);

  std::vector<Node> nodes_;
  // The names on the root's real path, when known.
  std::optional<std::vector<std::string>> root_names_;
};

}  // namespace ardevo
