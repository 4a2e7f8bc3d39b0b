// Unpacking a ZIP archive into a folder beside it.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace ardevo {

// The extract folder's name for an archive's file name: the name without its
// last extension, trimmed; "archive" when that is empty or not valid text.
std::string extract_folder_name(std::string_view archive_name);

// How many bytes an extraction into `folder` may write: 20 GiB, or the free
// space less a margin when that is smaller.
std::uint64_t extraction_byte_limit(const std::string& folder);

// Writes the archive's entries below `folder`, skipping unsafe names and
// never writing through a link. Stops once more than `byte_limit` bytes would
// be written.
std::expected<void, std::string> unzip_into_folder(const std::string& archive,
                                                   const std::string& folder,
                                                   std::uint64_t byte_limit);

// Extracts an existing .zip file into the folder named after it and answers
// that folder's path.
std::expected<std::string, std::string> extract_zip_archive(std::string_view path);

}  // namespace ardevo
