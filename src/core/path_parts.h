// Splitting and joining paths as text, without touching the file system.
// Linux paths: "/" is the only separator; "." components are ignored and
// trailing separators do not count.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ardevo {

// The last component's name: none for "", "/", and a path ending in "..".
std::optional<std::string_view> last_component(std::string_view path);

// The extension of a file name: the text after its last ".". None for a name
// without a dot, one whose only dot leads (".mp3"), "." and "..".
std::optional<std::string_view> extension_of_name(std::string_view name);

// Everything before the last component, without trailing separators ("/" for
// a top-level entry). None for a root, and for a path without a folder part.
std::optional<std::string> parent_part(std::string_view path);

// The folder and the name with one "/" between them (none added when the
// folder already ends in "/"; the name alone for an empty folder).
std::string join_path(std::string_view folder, std::string_view name);

}  // namespace ardevo
