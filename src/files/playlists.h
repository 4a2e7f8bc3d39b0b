// The audio or image files of one folder, in natural order, for the
// playlists of the player.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "files/media_kind.h"

namespace ardevo {

struct PlaylistItem {
  std::string path;
  std::string name;
};

// The files of `kind` that lie directly in the folder `path` names, or in
// the folder of the file `path` names (which need not exist).
std::expected<std::vector<PlaylistItem>, std::string> list_folder_media(std::string_view path,
                                                                        MediaKind kind);

// [{path, name, duration: null}] for audio; [{path, name}] for images.
nlohmann::ordered_json playlist_to_json(const std::vector<PlaylistItem>& items, bool with_duration);

}  // namespace ardevo
