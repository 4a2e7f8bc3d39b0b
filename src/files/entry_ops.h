// Creating, renaming, moving and deleting files and folders for the file
// browser. Every function answers the path to show or one message.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace ardevo {

// The name trimmed of Unicode white space, or why it cannot be used.
std::expected<std::string, std::string> validate_entry_name(std::string_view name);

// The comparison key of a path: as text, repeated and trailing "/" removed.
// Letter case counts: Linux names are case-sensitive.
std::string path_to_slash_string(std::string_view path);

// Whether two paths name the same entry: equal component by component, else
// equal canonical paths (links followed; hard links are different names),
// else equal keys when either cannot be resolved.
bool is_same_path(std::string_view a, std::string_view b);

// Whether `candidate` is `folder` or lies below it, by comparison keys.
bool is_path_inside(std::string_view candidate, std::string_view folder);

// Renames without ever replacing an existing entry; across file systems the
// entry is copied under a temporary name beside the target, renamed to the
// target once whole, and the source removed. A link moves as a link.
std::expected<void, std::string> move_entry_with_fallback(const std::string& source,
                                                          const std::string& target);

// Copies a folder tree; links inside it are copied as links.
std::expected<void, std::string> copy_folder_recursive(const std::string& source,
                                                       const std::string& target);

std::expected<std::string, std::string> create_fs_dir(std::string_view parent, std::string_view name);
std::expected<std::string, std::string> rename_fs_entry(std::string_view source,
                                                        std::string_view new_name);
std::expected<std::string, std::string> move_fs_entry(std::string_view source,
                                                      std::string_view dest_dir);
// Deletes a file, or a folder with everything in it. A link is removed as a
// link: what it points to is never touched.
std::expected<void, std::string> delete_fs_entry(std::string_view source);

}  // namespace ardevo
