/*
 * Builds one folder's listing for the file browser. list_browser_dir resolves the folder, using
 * the Desktop from desktop_dir when the path is blank, and reads it with opendir and readdir. It
 * drops "." and ".." and, unless show_hidden is set, hidden names, then hands each remaining entry
 * to classify, which keeps only folders and regular files with a browsable extension. Folders and
 * files are gathered apart, each group is sorted by natural_compare, and the groups are joined
 * folders first. listing_to_json turns the result into JSON, with null for a missing parent or
 * size.
 */
#include "files/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "core/ascii.h"
#include "core/file_checks.h"
#include "core/handles.h"
#include "core/path_parts.h"
#include "core/utf8_text.h"
#include "files/media_kind.h"
#include "files/messages.h"
#include "platform/folders.h"

namespace ardevo {

namespace msg = files_messages;

namespace {


// What one directory entry is, asking the file system only when the entry's
// type is not enough: a link, an unknown type, or a browsable file whose size
// is wanted.
std::optional<BrowserEntry> classify(int dir_fd, const dirent& entry, std::string_view folder) {
  const std::string_view raw_name = entry.d_name;
  // The extension test runs once up front because two places need it: the DT_REG shortcut before
  // any stat, and the regular-file case after a stat.
  const auto extension = extension_of_name(raw_name);
  const bool browsable_name =
      extension && is_valid_utf8(*extension) && is_browsable_extension(*extension);

  // The stored path is the folder exactly as resolved, joined with the raw name, so it follows the
  // caller's spelling of the folder.
  auto make = [&](bool is_dir, std::optional<std::uint64_t> size) {
    BrowserEntry out;
    out.path = to_valid_utf8(join_path(folder, raw_name));
    out.name = to_valid_utf8(raw_name);
    out.is_dir = is_dir;
    out.size_bytes = size;
    return out;
  };

  // A DT_DIR entry needs no stat, and its size stays empty because sizes are kept for files only.
  if (entry.d_type == DT_DIR) return make(true, std::nullopt);
  // A regular file with a name that is not browsable is dropped without a stat, so a large folder
  // of other files costs one name check per entry.
  if (entry.d_type == DT_REG && !browsable_name) return std::nullopt;
  // Only links and DT_UNKNOWN entries go on to the stat below; every other reported type is
  // rejected here.
  if (entry.d_type != DT_REG && entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) {
    return std::nullopt;  // FIFOs, sockets, devices
  }
  struct stat info{};
  // Flags 0 makes fstatat follow symbolic links, so a link is judged by its target. Any failure,
  // such as a dangling link or a denied lookup, drops the entry.
  if (fstatat(dir_fd, entry.d_name, &info, 0) != 0) return std::nullopt;  // broken link
  // Reached only for links and DT_UNKNOWN entries; a link to a folder lists as a folder.
  if (S_ISDIR(info.st_mode)) return make(true, std::nullopt);
  // Browsability is still judged by the entry's own name, not the target's. A link named a.mp3
  // that points to b.txt counts, with the target's size.
  if (S_ISREG(info.st_mode) && browsable_name) {
    return make(false, static_cast<std::uint64_t>(info.st_size));
  }
  return std::nullopt;
}

}  // namespace

// Decided by the name alone: ".cache" and "Thumbs.DB" are hidden, "a" is shown, and the empty name
// is never hidden.
bool is_hidden_entry(std::string_view name) {
  if (name.empty()) return false;
  if (name.front() == '.') return true;
  return equals_ignoring_ascii_case(name, "desktop.ini") ||
         equals_ignoring_ascii_case(name, "thumbs.db");
}

std::expected<std::string, std::string> desktop_dir() {
  const auto desktop = known_folder(KnownFolder::desktop);
  // A known-folder lookup that gives nothing and a path that is not an existing folder both answer
  // the same message.
  if (!desktop || !is_existing_folder(desktop->string())) {
    return std::unexpected(msg::text(msg::DESKTOP_NOT_FOUND));
  }
  return desktop->string();
}

std::expected<BrowserListing, std::string> list_browser_dir(std::string_view path,
                                                            bool show_hidden) {
  std::string folder;
  // A path of only whitespace counts as blank and opens the Desktop.
  if (trim_unicode_whitespace(path).empty()) {
    auto desktop = desktop_dir();
    if (!desktop) return std::unexpected(desktop.error());
    folder = std::move(*desktop);
  } else {
    folder = std::string(path);
  }
  if (!is_existing_folder(folder)) return std::unexpected(msg::text(msg::FOLDER_NOT_FOUND));

  BrowserListing listing;
  // The parent comes from the text of the path; when parent_part finds none, the JSON parent is
  // null.
  if (auto parent = parent_part(folder)) listing.parent = to_valid_utf8(*parent);

  DirHandle dir(opendir(folder.c_str()));
  // errno is read straight after opendir fails, before any other call can change it.
  if (!dir) return std::unexpected(msg::text(msg::CANNOT_READ_FOLDER, msg::os_error_text(errno)));
  // dir_fd lets classify stat each entry relative to the open folder, without building a full
  // path.
  const int dir_fd = dirfd(dir.get());

  std::vector<BrowserEntry> folders;
  std::vector<BrowserEntry> files;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    // These two are skipped before the hidden test, so they never appear, even with show_hidden
    // on.
    if (name == "." || name == "..") continue;
    if (!show_hidden && is_hidden_entry(name)) continue;
    if (auto item = classify(dir_fd, *entry, folder)) {
      (item->is_dir ? folders : files).push_back(std::move(*item));
    }
  }

  auto by_name = [](const BrowserEntry& a, const BrowserEntry& b) {
    return natural_compare(a.name, b.name) < 0;
  };
  // stable_sort keeps readdir order for names that natural_compare calls equal. Because it breaks
  // ties on raw bytes, only identical names tie.
  std::stable_sort(folders.begin(), folders.end(), by_name);
  std::stable_sort(files.begin(), files.end(), by_name);
  listing.entries = std::move(folders);
  listing.entries.insert(listing.entries.end(), std::make_move_iterator(files.begin()),
                         std::make_move_iterator(files.end()));
  // The path is set from the resolved folder, so a blank request answers with the Desktop's path.
  listing.path = to_valid_utf8(folder);
  return listing;
}

nlohmann::json listing_to_json(const BrowserListing& listing) {
  nlohmann::json entries = nlohmann::json::array();
  for (const auto& entry : listing.entries) {
    nlohmann::json item;
    item["path"] = entry.path;
    item["name"] = entry.name;
    item["kind"] = entry.is_dir ? "dir" : "file";
    // Folders carry no size and give null.
    item["size_bytes"] = entry.size_bytes ? nlohmann::json(*entry.size_bytes) : nullptr;
    entries.push_back(std::move(item));
  }
  nlohmann::json out;
  out["path"] = listing.path;
  out["parent"] = listing.parent ? nlohmann::json(*listing.parent) : nullptr;
  out["entries"] = std::move(entries);
  return out;
}

}  // namespace ardevo
