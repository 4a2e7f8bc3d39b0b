// The places column of the file browser: the user's known folders and the
// mounted removable volumes.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ardevo {

struct BrowserPlace {
  std::string id;
  std::string label;
  std::optional<std::string> path;  // none when not available
  std::string group;                // "favorites" or "devices"
  bool available = false;
};

// A mounted volume on a removable drive, as the volume monitor reports it.
struct RemovableVolume {
  std::string token;   // stable: the file-system UUID, else the device name
  std::string name;    // the volume label; may be empty
  std::string device;  // the device's short name ("sdb1"); may be empty
  std::string root;    // the mount point
};

// The mounted removable volumes. Main thread: the volume monitor is not
// thread-safe.
std::vector<RemovableVolume> mounted_removable_volumes();

// The six known folders, then the given volumes whose roots exist.
std::vector<BrowserPlace> list_browser_places(std::span<const RemovableVolume> volumes);

// {"platform": "linux", "places": [...]}.
nlohmann::ordered_json places_to_json(const std::vector<BrowserPlace>& places);

}  // namespace ardevo
