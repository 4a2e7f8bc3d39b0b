/*
 * Decodes a percent-encoded target path taken from a request header and writes image bytes to that
 * path with POSIX open and write. decode_save_path_header rejects malformed input outright and
 * never repairs it. save_image_blocking refuses empty data or a missing parent folder before
 * write_whole_file creates or truncates the file.
 */
#include "media/image_save.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/file_checks.h"
#include "core/utf8_text.h"
#include "media/media_messages.h"

namespace ardevo {
namespace {

std::optional<int> hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// Tab plus 0x20..0x7E; any other byte, including every byte of raw UTF-8, makes the whole header
// invalid.
bool is_header_char(unsigned char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); }

// Writes every byte or answers the failing errno.
std::optional<int> write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes) {
  // O_TRUNC replaces an existing file's contents, and new files get mode 0666 as reduced by the
  // process umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  std::optional<int> failure;
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
    // A write cut short by a signal is retried with the same remaining range.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      failure = errno;
      break;
    }
    // Short writes are normal for write(), so the loop keeps going from the new offset until every
    // byte is written.
    written += static_cast<std::size_t>(count);
  }
  // A write error takes precedence over a close error, and EINTR from close is not reported as a
  // failure.
  if (::close(fd) != 0 && !failure && errno != EINTR) failure = errno;
  return failure;
}

}  // namespace

std::optional<std::string> decode_save_path_header(const std::optional<std::string>& header) {
  if (!header) return std::nullopt;
  const std::string& value = *header;
  std::string decoded;
  decoded.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (!is_header_char(static_cast<unsigned char>(c))) return std::nullopt;
    if (c != '%') {
      decoded += c;
      continue;
    }
    // Both hex digits must exist: for "a%4" (size 3) the "%" is at i = 1, and 3 >= 3 rejects it.
    if (i + 2 >= value.size()) return std::nullopt;
    const auto high = hex_value(value[i + 1]);
    const auto low = hex_value(value[i + 2]);
    if (!high || !low) return std::nullopt;
    // "%41" gives 4 × 16 + 1 = 65, the byte 'A'; i += 2 then skips the two digits.
    decoded += static_cast<char>(*high * 16 + *low);
    i += 2;
  }
  // A NUL would cut the path short at the system call and name another file.
  if (decoded.find('\0') != std::string::npos) return std::nullopt;
  // Checked on the decoded bytes, so a percent-encoded UTF-8 sequence is accepted but a stray
  // "%FF" is not.
  if (!is_valid_utf8(decoded) || trim_unicode_whitespace(decoded).empty()) return std::nullopt;
  return decoded;
}

std::expected<void, std::string> save_image_blocking(const std::string& path,
                                                     std::span<const std::uint8_t> bytes) {
  // Empty data is refused before the folder check, so nothing is created or truncated.
  if (bytes.empty()) return std::unexpected(media_text::image_data_empty());
  if (folder_part_missing(path)) return std::unexpected(media_text::save_folder_not_found());
  if (const auto failure = write_whole_file(path, bytes)) {
    return std::unexpected(media_text::image_save_failed(media_text::os_error(*failure)));
  }
  return {};
}

}  // namespace ardevo
