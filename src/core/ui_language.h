// The user's preferred UI languages, and the English-or-Japanese decision
// made from them.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace ardevo {

// The preferred UI language names in order (GLib's list from LANGUAGE,
// LC_ALL, LC_MESSAGES and LANG; "C" dropped).
std::vector<std::string> preferred_ui_languages();

// English unless the first non-empty, well-formed UTF-8 name, lower-cased
// with the full Unicode mapping, begins with "ja".
bool english_for_languages(std::span<const std::string> names);

}  // namespace ardevo
