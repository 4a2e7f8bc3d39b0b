// The pure checks of the loopback asset server: the request target with its
// run token, the Host header, byte ranges and content types.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

namespace ardevo::gtk {

enum class TargetRefusal {
  wrong_token,   // also a target without the token segment
  bad_encoding,  // a '%' that is not followed by two hex digits, or a NUL byte
  not_absolute,
};

// Reads "/<token>/<percent-encoded absolute path>[?query]" and answers the
// decoded absolute path. The token is compared in constant time.
std::expected<std::string, TargetRefusal> parse_asset_target(std::string_view target,
                                                             std::string_view token);

// True when `host` is exactly "127.0.0.1:<port>" (or "localhost:<port>"):
// requests sent under any other name are refused, so a page of another origin
// cannot reach the server through a rebound name.
bool is_expected_host(std::string_view host, std::uint16_t port);

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
  std::uint64_t length() const { return last - first + 1; }
};

struct WholeFile {};        // no Range header, or one this server does not serve as a range
struct Unsatisfiable {};    // answer 416 with "bytes */<size>"
using RangeRequest = std::variant<WholeFile, ByteRange, Unsatisfiable>;

// One "bytes=" range of a file of `size` bytes: "a-b", "a-" or "-n". Several
// ranges, other units and malformed values are served as the whole file.
RangeRequest parse_range(std::string_view header, std::uint64_t size);

// The content type for a file name's extension; octet-stream when unknown.
std::string_view content_type_for(std::string_view file_name);

}  // namespace ardevo::gtk
