// Which files count as media, told by the extension alone, and the one name
// order of the program. Used by the file browser, the playlists, the
// thumbnails and the shell's start-up path filter.
#pragma once

#include <compare>
#include <optional>
#include <span>
#include <string_view>

namespace ardevo {

enum class MediaKind { audio, video, image };

// The extensions of each kind, without the dot, in lower case.
std::span<const std::string_view> audio_extensions();
std::span<const std::string_view> video_extensions();
std::span<const std::string_view> image_extensions();

// Membership of an extension (without its dot) in a kind's list, ignoring the
// case of A-Z only; other characters compare exactly.
bool is_audio_extension(std::string_view extension);
bool is_video_extension(std::string_view extension);
bool is_image_extension(std::string_view extension);

// The kind of an extension, or none.
std::optional<MediaKind> media_kind_of_extension(std::string_view extension);

// The kind of a path by the extension of its last component, without looking
// at the file system. None when there is no extension or it is not valid UTF-8.
std::optional<MediaKind> media_kind_of(std::string_view path);

// The extension of a path's last component: the text after its last ".".
// None for a component without a dot, one whose only dot leads (".mp3"),
// "." and "..". A component ending in a dot has the empty extension.
std::optional<std::string_view> path_extension(std::string_view path);

// An existing regular file whose extension is in one of the three lists.
bool is_media_file(std::string_view path);
// A media file, or an existing regular file with the extension zip, txt or
// cur (any case of A-Z).
bool is_browsable_file(std::string_view path);
// The extension test of is_browsable_file alone, for callers that already
// know the entry's type.
bool is_browsable_extension(std::string_view extension);

// The total order of names: runs of ASCII digits compare as numbers (of any
// length), other characters by their Unicode lower-case form, and texts that
// are equal that way by their raw bytes.
std::strong_ordering natural_compare(std::string_view a, std::string_view b);

// For sorts: natural_compare(a, b) is less.
struct NaturalLess {
  bool operator()(std::string_view a, std::string_view b) const {
    return natural_compare(a, b) < 0;
  }
};

}  // namespace ardevo
