// Whole-file reads with a size limit, and saves that never leave a file half
// written.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

namespace ardevo {

struct ReadFailure {
  bool too_large = false;    // the file is longer than the limit
  int error_number = 0;      // otherwise the system error
  bool not_regular = false;  // the path names no regular file (error_number EINVAL)
};

// Reads the whole file when it is a regular file at most `limit` bytes long.
// Links are followed; the file is opened without waiting, so a FIFO or a
// device named where a file is expected is refused instead of blocking. The
// length is checked on the open file, so a file that grows while it is read
// is still refused.
std::expected<std::vector<std::uint8_t>, ReadFailure> read_file_limited(std::string_view path,
                                                                        std::uint64_t limit);

// Replaces the file's content with `bytes`, or creates it. The bytes go to a
// new file in the same folder that is flushed and renamed over the old one,
// so a failure leaves the old content whole. An existing file keeps its mode;
// a link is followed and its target replaced. Answers the system error.
std::expected<void, int> write_file_replacing(std::string_view path, std::string_view bytes);

}  // namespace ardevo
