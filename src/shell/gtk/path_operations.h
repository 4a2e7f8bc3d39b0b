// Path operations on POSIX paths, answered to the pages' path module.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ardevo::gtk {

// "." and ".." folded, repeated separators merged, no trailing separator
// (except the root); "" becomes ".".
std::string normalize_path(std::string_view path);
// The parts joined by "/" and normalised; an absolute part does not restart.
std::string join_paths(const std::vector<std::string>& parts);
// From the right, up to the first absolute part, on top of `working_directory`.
std::string resolve_paths(const std::vector<std::string>& parts, std::string_view working_directory);
std::string parent_path_of(std::string_view path);
// ".mp4" of "a.mp4"; "" for ".bashrc" or "name".
std::string extension_of(std::string_view path);
// The last part, without `suffix` when it ends with it (and is not only it).
std::string base_name_of(std::string_view path, std::string_view suffix = {});

}  // namespace ardevo::gtk
