// Uploading a captured picture to a public temporary file host, for a web
// image search that needs the picture's address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ardevo {

inline constexpr std::size_t MAX_UPLOAD_BYTES = 12'582'912;
// The "X-Filename" value made safe for the form, or "capture.png".
std::string upload_file_name(const std::optional<std::string>& header);

// "404 Not Found"; "<unknown status code>" stands for a missing phrase.
std::string http_status_text(long code);

// Posts the PNG bytes to `endpoint` and answers the public address of the
// uploaded file.
std::expected<std::string, std::string> upload_litterbox_blocking(
    std::span<const std::uint8_t> png, const std::optional<std::string>& filename_header,
    const std::string& endpoint);

}  // namespace ardevo
