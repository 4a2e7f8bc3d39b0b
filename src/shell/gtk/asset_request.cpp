/*
 * Pure parsing for the loopback asset server: checks a request target against the run token and
 * decodes its path, matches the Host header, turns a Range header into a byte span and maps file
 * extensions to content types. Nothing here touches the file system; callers supply the token and
 * the file size.
 */
#include "shell/gtk/asset_request.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "core/ascii.h"
#include "shell/gtk/uri_text.h"

namespace ardevo::gtk {
namespace {

// Every byte of equal-length strings is examined without stopping at the first difference, so the
// time taken does not reveal where they differ; only a length mismatch returns early.
bool equal_in_constant_time(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

std::optional<std::uint64_t> read_number(std::string_view text) {
  // Signs, spaces and trailing characters are refused since from_chars must consume the whole
  // text.
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::expected<std::string, TargetRefusal> parse_asset_target(std::string_view target,
                                                             std::string_view token) {
  // With token "abc", "/abc//home/a.png?x=1" yields "/home/a.png"; "/abc/home/a.png" is refused as
  // not absolute.
  target = target.substr(0, target.find('?'));
  if (!target.starts_with('/')) return std::unexpected(TargetRefusal::wrong_token);
  target.remove_prefix(1);
  const auto slash = target.find('/');
  if (slash == std::string_view::npos || !equal_in_constant_time(target.substr(0, slash), token)) {
    return std::unexpected(TargetRefusal::wrong_token);
  }
  auto path = percent_decode(target.substr(slash + 1));
  // A decoded NUL byte is refused because a file path cannot hold one.
  if (!path || path->find('\0') != std::string::npos) {
    return std::unexpected(TargetRefusal::bad_encoding);
  }
  if (!path->starts_with('/')) return std::unexpected(TargetRefusal::not_absolute);
  return std::move(*path);
}

bool is_expected_host(std::string_view host, std::uint16_t port) {
  const std::string suffix = ":" + std::to_string(port);
  return host == "127.0.0.1" + suffix || host == "localhost" + suffix;
}

RangeRequest parse_range(std::string_view header, std::uint64_t size) {
  constexpr std::string_view unit = "bytes=";
  if (!header.starts_with(unit) || header.find(',') != std::string_view::npos) return WholeFile{};
  const std::string_view spec = header.substr(unit.size());
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos) return WholeFile{};
  const auto first = read_number(spec.substr(0, dash));
  const auto last = read_number(spec.substr(dash + 1));
  // For size 1000, "bytes=-100" gives 900-999, "bytes=-5000" gives 0-999 and "bytes=-0" is
  // unsatisfiable.
  if (!first) {
    // "-n": the last n bytes.
    if (!last) return WholeFile{};
    if (*last == 0 || size == 0) return Unsatisfiable{};
    const std::uint64_t count = std::min(*last, size);
    return ByteRange{size - count, size - 1};
  }
  // A non-numeric end, or an end below the start such as "bytes=9-3", falls back to the whole
  // file.
  if (!spec.substr(dash + 1).empty() && !last) return WholeFile{};
  if (last && *last < *first) return WholeFile{};
  // For size 1000, "bytes=1000-" is unsatisfiable and "bytes=500-2000" is clamped to 500-999.
  if (*first >= size) return Unsatisfiable{};
  return ByteRange{*first, last ? std::min(*last, size - 1) : size - 1};
}

std::string_view content_type_for(std::string_view file_name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 35> kTypes = {{
      {"mp4", "video/mp4"},        {"m4v", "video/mp4"},       {"webm", "video/webm"},
      {"ogv", "video/ogg"},        {"mov", "video/quicktime"}, {"mkv", "video/x-matroska"},
      {"avi", "video/x-msvideo"},  {"wmv", "video/x-ms-wmv"},  {"flv", "video/x-flv"},
      {"m2ts", "video/mp2t"},      {"mts", "video/mp2t"},      {"3gp", "video/3gpp"},
      {"mpg", "video/mpeg"},       {"mpeg", "video/mpeg"},     {"mp3", "audio/mpeg"},
      {"m4a", "audio/mp4"},        {"aac", "audio/aac"},       {"wav", "audio/wav"},
      {"flac", "audio/flac"},      {"ogg", "audio/ogg"},       {"oga", "audio/ogg"},
      {"opus", "audio/ogg"},       {"wma", "audio/x-ms-wma"},  {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},      {"png", "image/png"},       {"webp", "image/webp"},
      {"gif", "image/gif"},        {"heic", "image/heic"},     {"heif", "image/heif"},
      {"avif", "image/avif"},      {"svg", "image/svg+xml"},   {"vtt", "text/vtt"},
      {"srt", "text/plain; charset=utf-8"}, {"txt", "text/plain; charset=utf-8"},
  }};
  const auto slash = file_name.rfind('/');
  const std::string_view name =
      slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  const auto dot = name.rfind('.');
  // Only the last path component is looked at, so a dot in a folder name does not count; no dot or
  // a leading one (".bashrc") gives octet-stream, and the extension is lower-cased, so "CLIP.MP4"
  // is video/mp4.
  if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
  const std::string extension = lower_ascii(name.substr(dot + 1));
  for (const auto& [known, type] : kTypes) {
    if (known == extension) return type;
  }
  return "application/octet-stream";
}

}  // namespace ardevo::gtk
