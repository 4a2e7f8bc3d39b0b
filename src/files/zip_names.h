// The rules that keep a ZIP entry inside its extract folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ardevo {

// The components an entry name leads to below the extract folder, or none
// when the name is unsafe: it holds a NUL, begins with "/" or "\", carries a
// drive prefix ("C:"), or climbs above the start with "..". Both "/" and
// "\" separate components; "." and empty components are dropped.
std::optional<std::vector<std::string>> safe_entry_components(std::string_view name);

// A name ending in "/" or "\" is a folder entry.
bool is_folder_entry_name(std::string_view name);

}  // namespace ardevo
