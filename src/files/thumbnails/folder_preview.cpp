// The picture of a folder tile: the folder's first browsable file in natural
// name order, and for an image a file the page can load.
#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <optional>

#include "core/handles.h"
#include "core/path_parts.h"
#include "core/utf8_text.h"
#include "files/listing.h"
#include "files/media_kind.h"
#include "files/thumbnails/image_decode.h"
#include "files/thumbnails/thumbnails.h"
#include "shell/shell.h"

namespace ardevo {
namespace {


struct Candidate {
  std::string full;
  std::string name;
};

bool is_folder_or_unreadable(const std::string& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode);
}

// The first browsable, visible file of one folder level in natural order;
// among equal names the one read first.
std::optional<Candidate> first_browsable_file(const std::string& folder) {
  DirHandle dir(::opendir(folder.c_str()));
  if (!dir) return std::nullopt;
  std::optional<Candidate> best;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || is_hidden_entry(name)) continue;
    std::string full = join_path(folder, name);
    if (is_folder_or_unreadable(full) || !is_browsable_file(full)) continue;
    if (!best || natural_compare(name, best->name) < 0) {
      best = Candidate{std::move(full), std::string(name)};
    }
  }
  return best;
}

}  // namespace

std::expected<nlohmann::ordered_json, std::string> find_folder_preview(Shell& shell,
                                                               const std::string& folder) {
  auto best = first_browsable_file(folder);
  if (!best) return nlohmann::ordered_json(nullptr);

  nlohmann::ordered_json image = nullptr;
  auto extension = path_extension(best->full);
  if (extension && is_image_extension(*extension)) {
    auto thumbnail = make_image_thumbnail(shell, best->full);
    if (thumbnail) {
      image = *thumbnail;
    } else if (is_too_large_to_decode(thumbnail.error())) {
      // The page would decode the whole file: the tile keeps its icon.
      (void)shell.allow_file(best->full);
    } else {
      // Formats without thumbnails (heic, avif, svg, ...) show the file itself.
      if (auto allowed = shell.allow_file(best->full); !allowed) {
        return std::unexpected(allowed.error());
      }
      image = to_valid_utf8(best->full);
    }
  } else {
    (void)shell.allow_file(best->full);
  }
  return nlohmann::ordered_json{{"path", to_valid_utf8(best->full)},
                                {"name", to_valid_utf8(best->name)},
                                {"image", image}};
}

}  // namespace ardevo
