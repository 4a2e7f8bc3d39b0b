// One folder of the file browser: its sub-folders and browsable files,
// folders first, each group in natural order.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ardevo {

struct BrowserEntry {
  std::string path;
  std::string name;
  bool is_dir = false;
  std::optional<std::uint64_t> size_bytes;  // files only; none when unreadable
};

struct BrowserListing {
  std::string path;
  std::optional<std::string> parent;
  std::vector<BrowserEntry> entries;
};

// Names starting with ".", and desktop.ini and thumbs.db in any case of A-Z.
bool is_hidden_entry(std::string_view name);

// The Desktop folder when it exists, else "Desktop folder not found".
std::expected<std::string, std::string> desktop_dir();

// Lists `path` (the Desktop when it is blank). Hidden names are left out
// unless show_hidden. At most one stat per entry.
std::expected<BrowserListing, std::string> list_browser_dir(std::string_view path,
                                                            bool show_hidden);

nlohmann::ordered_json listing_to_json(const BrowserListing& listing);

}  // namespace ardevo
