/*
 * Decides media kinds from a file's extension alone, and defines natural_compare, the name order
 * the listings sort by. Extensions are checked against fixed lower-case lists after folding A-Z.
 * media_kind_of and is_browsable_file first take the extension of the last path component and
 * require it to be valid UTF-8. The two *_file tests then also ask the file system whether the
 * path is an existing regular file. natural_compare walks both names in step: digit runs compare
 * as numbers, ASCII compares by lower case, other characters by Unicode lower case, and raw bytes
 * break what remains equal.
 */
#include "files/media_kind.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <string>

#include <unicode/uchar.h>

#include "core/ascii.h"
#include "core/file_checks.h"
#include "core/path_parts.h"
#include "core/utf8_text.h"

namespace ardevo {

namespace {

// The lists hold lower case without dots, and in_list relies on every entry being 3 or 4
// characters long.
constexpr std::array<std::string_view, 9> AUDIO = {"mp3", "m4a", "aac", "wav", "flac",
                                                   "ogg", "oga", "opus", "wma"};
constexpr std::array<std::string_view, 14> VIDEO = {"mp4", "m4v", "webm", "ogv", "mov",
                                                    "mkv", "avi", "wmv", "flv", "m2ts",
                                                    "mts", "3gp", "mpg", "mpeg"};
constexpr std::array<std::string_view, 9> IMAGE = {"jpg",  "jpeg", "png",  "webp", "gif",
                                                   "heic", "heif", "avif", "svg"};
// Browsable but not media; matched with equals_ignoring_ascii_case rather than in_list.
constexpr std::array<std::string_view, 3> OTHER_BROWSABLE = {"zip", "txt", "cur"};

bool in_list(std::span<const std::string_view> list, std::string_view extension) {
  // Every listed extension has 3 or 4 characters.
  if (extension.size() < 3 || extension.size() > 4) return false;
  // Four bytes are enough because the size check above caps the extension at 4. For example, "MP3"
  // becomes the key "mp3".
  char lowered[4];
  for (std::size_t i = 0; i < extension.size(); ++i) lowered[i] = lower_ascii(extension[i]);
  const std::string_view key(lowered, extension.size());
  return std::find(list.begin(), list.end(), key) != list.end();
}

// The extension of the path's last component, when it is valid text.
std::optional<std::string_view> text_extension(std::string_view path) {
  const auto name = last_component(path);
  if (!name) return std::nullopt;
  const auto extension = extension_of_name(*name);
  if (!extension || !is_valid_utf8(*extension)) return std::nullopt;
  return extension;
}

// The lower-case mapping of one character: U+0130 is the one character whose
// full mapping has two characters; every other one maps to one.
struct LowerForm {
  char32_t chars[2];
  int count;
};

LowerForm lower_form(char32_t c) {
  // ASCII is lowered without ICU; a count of 1 leaves chars[1] unused.
  if (c < 0x80) return {{static_cast<char32_t>(lower_ascii(static_cast<char>(c))), 0}, 1};
  // U+0130 maps to "i" followed by U+0307. Under compare_lower_forms it therefore ties with "i" on
  // the first character and sorts after it by count.
  if (c == 0x130) return {{0x69, 0x307}, 2};
  // u_tolower gives a one-to-one mapping, which is why every other character has count 1.
  return {{static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))), 0}, 1};
}

std::strong_ordering compare_lower_forms(const LowerForm& x, const LowerForm& y) {
  // The common prefix is compared first, then the shorter form orders first: {i} < {i, U+0307}.
  const int common = std::min(x.count, y.count);
  for (int i = 0; i < common; ++i) {
    if (x.chars[i] != y.chars[i]) return x.chars[i] <=> y.chars[i];
  }
  return x.count <=> y.count;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t digit_run_end(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_ascii_digit(text[pos])) ++pos;
  return pos;
}

std::string_view without_leading_zeros(std::string_view run) {
  // An all-zero run becomes empty, so "0", "00" and "000" compare equal.
  const std::size_t first = run.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view{} : run.substr(first);
}

std::strong_ordering compare_digit_runs(std::string_view x, std::string_view y) {
  x = without_leading_zeros(x);
  y = without_leading_zeros(y);
  // Once leading zeros are gone, a longer run is the larger number, so "12" > "9" by length alone.
  // No integer conversion is made, so runs of any length work without overflow.
  if (x.size() != y.size()) return x.size() <=> y.size();
  // Runs of equal length compare digit by digit: "123" against "129" gives less.
  const int c = x.compare(y);
  return c <=> 0;
}

}  // namespace

std::span<const std::string_view> audio_extensions() { return AUDIO; }
std::span<const std::string_view> video_extensions() { return VIDEO; }
std::span<const std::string_view> image_extensions() { return IMAGE; }

bool is_audio_extension(std::string_view extension) { return in_list(AUDIO, extension); }
bool is_video_extension(std::string_view extension) { return in_list(VIDEO, extension); }
bool is_image_extension(std::string_view extension) { return in_list(IMAGE, extension); }

std::optional<MediaKind> media_kind_of_extension(std::string_view extension) {
  if (is_audio_extension(extension)) return MediaKind::audio;
  if (is_video_extension(extension)) return MediaKind::video;
  if (is_image_extension(extension)) return MediaKind::image;
  return std::nullopt;
}

std::optional<MediaKind> media_kind_of(std::string_view path) {
  const auto extension = text_extension(path);
  if (!extension) return std::nullopt;
  return media_kind_of_extension(*extension);
}

std::optional<std::string_view> path_extension(std::string_view path) {
  const auto name = last_component(path);
  if (!name) return std::nullopt;
  return extension_of_name(*name);
}


// Media kinds are checked first; the other three extensions match in any case of A-Z.
bool is_browsable_extension(std::string_view extension) {
  if (media_kind_of_extension(extension)) return true;
  return std::any_of(OTHER_BROWSABLE.begin(), OTHER_BROWSABLE.end(), [&](std::string_view other) {
    return equals_ignoring_ascii_case(extension, other);
  });
}

bool is_media_file(std::string_view path) {
  // The name test runs first, so the file system is asked only about names of a media kind.
  return media_kind_of(path).has_value() && is_existing_regular_file(path);
}

bool is_browsable_file(std::string_view path) {
  const auto extension = text_extension(path);
  return extension && is_browsable_extension(*extension) && is_existing_regular_file(path);
}

std::strong_ordering natural_compare(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (true) {
    // A name that runs out first orders first: "a" < "ab".
    if (i >= a.size()) {
      if (j >= b.size()) break;
      return std::strong_ordering::less;
    }
    if (j >= b.size()) return std::strong_ordering::greater;

    // Digit runs compare as numbers: "file2" < "file10" because the run "2" has fewer digits than
    // "10".
    if (is_ascii_digit(a[i]) && is_ascii_digit(b[j])) {
      const std::size_t a_end = digit_run_end(a, i);
      const std::size_t b_end = digit_run_end(b, j);
      const auto order = compare_digit_runs(a.substr(i, a_end - i), b.substr(j, b_end - j));
      if (order != 0) return order;
      // Each index skips its own run, and the two runs may differ in length, so "007x" and "7x"
      // stay in step.
      i = a_end;
      j = b_end;
      continue;
    }

    // ASCII on both sides is the common case and needs no table.
    if (static_cast<unsigned char>(a[i]) < 0x80 && static_cast<unsigned char>(b[j]) < 0x80) {
      const char x = lower_ascii(a[i]);
      const char y = lower_ascii(b[j]);
      // Case is folded, so "B" and "b" tie here and "a" < "B".
      if (x != y) return static_cast<unsigned char>(x) <=> static_cast<unsigned char>(y);
      ++i;
      ++j;
      continue;
    }

    // Reached when either side is not ASCII. Each index advances by the byte length its own
    // character decoded to.
    const DecodedChar x = decode_utf8_char(a.substr(i));
    const DecodedChar y = decode_utf8_char(b.substr(j));
    const auto order = compare_lower_forms(lower_form(x.code_point), lower_form(y.code_point));
    if (order != 0) return order;
    i += x.length;
    j += y.length;
  }
  // Only names equal after folding reach here, such as "File2" and "file02". Raw bytes then
  // decide, and "F" (0x46) < "f" (0x66) gives less, which keeps the order total.
  const int c = a.compare(b);  // std::string_view compares bytes as unsigned char
  return c <=> 0;
}

}  // namespace ardevo
