// The total size of the files below a folder.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace ardevo {

// Adds the sizes of all files below the folder to `total`, saturating at the
// largest 64-bit value. Links are neither counted nor followed. A folder
// anywhere below that cannot be read fails the whole walk.
std::expected<void, std::string> folder_total_size(std::string_view folder, std::uint64_t& total);

// The total for an existing folder, or the message.
std::expected<std::uint64_t, std::string> get_dir_total_size(std::string_view path);

}  // namespace ardevo
