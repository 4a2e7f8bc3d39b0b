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

// The step at which an unpacking stopped and the cause's text; each room
// that unpacks words the step in its own messages.
enum class ZipStep { open_archive, read_archive, read_entry, create_folder, create_file, extract };
struct ZipFailure {
  ZipStep step;
  std::string cause;
};

// Writes the archive's entries below `folder`, skipping unsafe names and
// never writing through a link. Stops once more than `byte_limit` bytes would
// be written.
std::expected<void, ZipFailure> unzip_into_folder(const std::string& archive,
                                                  const std::string& folder,
                                                  std::uint64_t byte_limit);

// The file browser's message for a failed unpacking.
std::string zip_failure_text(const ZipFailure& failure);

// Extracts an existing .zip file into the folder named after it and answers
// that folder's path.
std::expected<std::string, std::string> extract_zip_archive(std::string_view path);

}  // namespace ardevo
