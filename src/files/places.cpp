/*
 * Builds the places column of the file browser. Each of the six known folders becomes a favorites
 * place, in table order, and is marked available only when its folder exists. Each given removable
 * volume whose mount point exists becomes an available devices place. places_to_json wraps the
 * list together with the platform name.
 */
#include "files/places.h"

#include <array>

#include "core/file_checks.h"
#include "core/utf8_text.h"
#include "files/media_kind.h"
#include "files/messages.h"
#include "platform/folders.h"

namespace ardevo {

namespace msg = files_messages;

namespace {

struct KnownPlace {
  const char* id;
  KnownFolder folder;
  const msg::MessagePair* label;
};

// The table order is the order shown. Ids are fixed keys, while labels are looked up on each call.
const std::array<KnownPlace, 6> KNOWN_PLACES = {{
    {"desktop", KnownFolder::desktop, &msg::PLACE_DESKTOP},
    {"downloads", KnownFolder::downloads, &msg::PLACE_DOWNLOADS},
    {"documents", KnownFolder::documents, &msg::PLACE_DOCUMENTS},
    {"pictures", KnownFolder::pictures, &msg::PLACE_PICTURES},
    {"music", KnownFolder::music, &msg::PLACE_MUSIC},
    {"videos", KnownFolder::videos, &msg::PLACE_VIDEOS},
}};

void browser_place_if_exists(std::vector<BrowserPlace>& places, std::string id, std::string label,
                             const std::optional<std::string>& path) {
  // A place starts unavailable with no path, so a known folder that is missing is still listed,
  // just unavailable.
  BrowserPlace place{std::move(id), std::move(label), std::nullopt, "favorites", false};
  if (path && is_existing_folder(*path)) {
    place.path = to_valid_utf8(*path);
    place.available = true;
  }
  places.push_back(std::move(place));
}

// "DATA (sdb1)"; an unlabelled volume is "USB (sdb1)".
std::string volume_label(const RemovableVolume& volume) {
  // The device name is preferred and the token used when it is empty; when both are empty, no
  // suffix is added.
  const std::string& where = volume.device.empty() ? volume.token : volume.device;
  // A label of only whitespace counts as no label, giving "USB".
  const bool named = !trim_unicode_whitespace(volume.name).empty();
  std::string label = named ? to_valid_utf8(volume.name) : std::string("USB");
  if (!where.empty()) label += " (" + to_valid_utf8(where) + ")";
  return label;
}

}  // namespace

std::vector<BrowserPlace> list_browser_places(std::span<const RemovableVolume> volumes) {
  std::vector<BrowserPlace> places;
  for (const auto& known : KNOWN_PLACES) {
    std::optional<std::string> path;
    if (auto folder = known_folder(known.folder)) path = folder->string();
    browser_place_if_exists(places, known.id, msg::text(*known.label), path);
  }
  for (const auto& volume : volumes) {
    // Volumes whose root is not an existing folder are left out entirely, unlike the known
    // folders.
    if (!is_existing_folder(volume.root)) continue;  // no medium
    // The id is the token with a "usb-" prefix, so it stays the same as long as the token does.
    places.push_back({"usb-" + volume.token, volume_label(volume), to_valid_utf8(volume.root),
                      "devices", true});
  }
  return places;
}

nlohmann::json places_to_json(const std::vector<BrowserPlace>& places) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& place : places) {
    list.push_back({{"id", place.id},
                    {"label", place.label},
                    {"path", place.path ? nlohmann::json(*place.path) : nlohmann::json(nullptr)},
                    {"group", place.group},
                    {"available", place.available}});
  }
  return {{"platform", "linux"}, {"places", std::move(list)}};
}

}  // namespace ardevo
