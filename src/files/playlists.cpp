/*
 * Lists the files of one media kind in a folder, for a playlist. list_folder_media accepts either
 * a folder or a file inside it. It keeps entries whose name has an extension of the requested kind
 * and that are regular files, following links, and sorts them with natural_compare.
 * playlist_to_json writes the items out, optionally with a null duration for each.
 */
#include "files/playlists.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "core/file_checks.h"
#include "core/handles.h"
#include "core/path_parts.h"
#include "core/utf8_text.h"
#include "files/messages.h"

namespace ardevo {

namespace msg = files_messages;

namespace {


bool has_kind(std::string_view name, MediaKind kind) {
  const auto extension = extension_of_name(name);
  return extension && is_valid_utf8(*extension) && media_kind_of_extension(*extension) == kind;
}

}  // namespace

std::expected<std::vector<PlaylistItem>, std::string> list_folder_media(std::string_view path,
                                                                        MediaKind kind) {
  std::string folder;
  // A file path selects its containing folder, so the list can be asked for with the path of a
  // file in it.
  if (is_existing_folder(path)) {
    folder = std::string(path);
  } else if (auto parent = parent_part(path)) {
    folder = std::move(*parent);
  } else {
    return std::unexpected(msg::text(msg::NO_FOLDER_FOR_PATH));
  }
  // Checked again because the parent taken from a path may not exist.
  if (!is_existing_folder(folder)) return std::unexpected(msg::text(msg::FOLDER_NOT_FOUND));

  DirHandle dir(opendir(folder.c_str()));
  if (!dir) return std::unexpected(msg::text(msg::CANNOT_READ_FOLDER, msg::os_error_text(errno)));
  const int dir_fd = dirfd(dir.get());

  std::vector<PlaylistItem> items;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    // The name first: it costs nothing and rules out most entries.
    if (!has_kind(name, kind)) continue;
    // Only entries not reported as DT_REG are stat'ed. fstatat follows links, so a link to a
    // regular file is kept and a dangling link is skipped.
    if (entry->d_type != DT_REG) {
      struct stat info{};
      if (fstatat(dir_fd, entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode)) continue;
    }
    items.push_back({to_valid_utf8(join_path(folder, name)), to_valid_utf8(name)});
  }
  // Uses the same natural order as the file browser, so both show names in one order.
  std::stable_sort(items.begin(), items.end(), [](const PlaylistItem& a, const PlaylistItem& b) {
    return natural_compare(a.name, b.name) < 0;
  });
  return items;
}

nlohmann::json playlist_to_json(const std::vector<PlaylistItem>& items, bool with_duration) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& item : items) {
    nlohmann::json entry = {{"path", item.path}, {"name", item.name}};
    // The duration is written as null here; with_duration only adds the key.
    if (with_duration) entry["duration"] = nullptr;
    list.push_back(std::move(entry));
  }
  return list;
}

}  // namespace ardevo
