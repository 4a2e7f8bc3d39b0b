/*
 * Tests the natural name order (natural_compare and the NaturalLess sorter), the extension tables,
 * path_extension and the file checks is_media_file and is_browsable_file. The order table is
 * checked in both directions, so every row also proves that the comparison reverses consistently.
 * The file checks run against real files, links, folders and a FIFO in a temporary folder, because
 * they look at the file system and not only at the name.
 */
#include "files/media_kind.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "test_support.h"

namespace ardevo {
namespace {

using testing::TempDir;
using testing::write_file;

// One row of the table: the expected result of comparing a with b.
struct OrderCase {
  std::string a;
  std::string b;
  std::strong_ordering expected;
};

// Turns an ordering into a word, so EXPECT_EQ compares and prints plain strings.
const char* name_of(std::strong_ordering order) {
  if (order < 0) return "less";
  if (order > 0) return "greater";
  return "equal";
}

TEST(NaturalCompare, orders_names_as_the_table_says) {
  // Digit runs compare by value, including runs longer than 64 bits and full-width digits. When
  // the values are equal, the digit text breaks the tie: "02" comes before "2" and "0" before
  // "00". Letters compare without case first, with lower case after upper case when the names are
  // otherwise equal. Space, "_" and digits all sort before letters.
  const std::vector<OrderCase> cases = {
      {"", "", std::strong_ordering::equal},
      {"", "a", std::strong_ordering::less},
      {"file", "file1", std::strong_ordering::less},
      {"file2", "file10", std::strong_ordering::less},
      {"file10", "file9", std::strong_ordering::greater},
      {"file02", "file2", std::strong_ordering::less},
      {"a01b", "a1b", std::strong_ordering::less},
      {"abc", "ABC", std::strong_ordering::greater},
      {"apple", "Banana", std::strong_ordering::less},
      {"1abc", "abc", std::strong_ordering::less},
      {"x_1", "xa", std::strong_ordering::less},
      {"a 2", "a10", std::strong_ordering::less},
      {"00", "0", std::strong_ordering::greater},
      {"clip12345678901234567890123", "clip12345678901234567890124", std::strong_ordering::less},
      {"clip99999999999999999999999", "clip100000000000000000000000", std::strong_ordering::less},
      {"\uFF46\uFF49\uFF4C\uFF45\uFF11\uFF10", "\uFF46\uFF49\uFF4C\uFF45\uFF12", std::strong_ordering::less},
      {"same", "same", std::strong_ordering::equal},
      // U+0130 lowers to "i" + U+0307, which sorts after a plain "i" and
      // before "j".
      {"\u0130", "i", std::strong_ordering::greater},
      {"\u0130", "j", std::strong_ordering::less},
      // Characters are lowered one at a time: "i" + U+0307 against a plain
      // "i" is longer, so greater, even though the next character is U+0307.
      {"\u0130x", "i\u0307x", std::strong_ordering::greater},
      // Non-ASCII letters compare by their lower-case form.
      {"\u00C9cole", "\u00E9cole", std::strong_ordering::less},
      {"\u00E9cole", "zoo", std::strong_ordering::greater},
      {"\u0391", "\u03B2", std::strong_ordering::less},  // Greek capital alpha before small beta
      // Invalid UTF-8 compares as U+FFFD, still totally ordered by bytes.
      {"a\xFF", "a\xFE", std::strong_ordering::greater},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(name_of(natural_compare(c.a, c.b)), std::string(name_of(c.expected)))
        << "\"" << c.a << "\" vs \"" << c.b << "\"";
    // 0 <=> expected flips less and greater, so the reversed comparison must give the opposite
    // answer.
    EXPECT_EQ(name_of(natural_compare(c.b, c.a)), std::string(name_of(0 <=> c.expected)))
        << "reversed: \"" << c.b << "\" vs \"" << c.a << "\"";
  }
}

TEST(NaturalCompare, sorting_puts_numbered_tracks_in_numeric_order) {
  std::vector<std::string> names = {"Track 10.mp3", "track 2.mp3", "Track 1.mp3", "_intro.mp3",
                                    "Track 02.mp3"};
  // "Track 02" ends up before "track 2" even though the input has them the other way round, so the
  // comparator orders them and stability plays no part.
  std::stable_sort(names.begin(), names.end(), NaturalLess{});
  // "_" sorts before every letter.
  const std::vector<std::string> expected = {"_intro.mp3", "Track 1.mp3", "Track 02.mp3",
                                             "track 2.mp3", "Track 10.mp3"};
  EXPECT_EQ(names, expected);
}

TEST(MediaKind, extension_lists_ignore_ascii_case_only) {
  // Only ASCII case is folded: the full-width "mp3" below is rejected, while mixed ASCII case
  // passes.
  EXPECT_TRUE(is_audio_extension("MP3"));
  EXPECT_TRUE(is_audio_extension("Opus"));
  EXPECT_TRUE(is_video_extension("M2TS"));
  EXPECT_TRUE(is_video_extension("3gp"));
  EXPECT_TRUE(is_image_extension("JpEg"));
  EXPECT_TRUE(is_image_extension("svg"));
  EXPECT_FALSE(is_audio_extension(""));
  EXPECT_FALSE(is_image_extension("jpe"));
  EXPECT_FALSE(is_video_extension("mp4v"));
  EXPECT_FALSE(is_audio_extension("\uFF4D\uFF50\uFF13"));  // full-width mp3
  // The kind comes from the extension of the last path component. A dot name, "..", a trailing dot
  // or a non-ASCII extension give no kind.
  EXPECT_EQ(media_kind_of("a/b/clip.MOV"), MediaKind::video);
  EXPECT_EQ(media_kind_of("song.flac"), MediaKind::audio);
  EXPECT_EQ(media_kind_of(".mp3"), std::nullopt);
  EXPECT_EQ(media_kind_of("a.mp3/.."), std::nullopt);
  EXPECT_EQ(media_kind_of("name."), std::nullopt);
  EXPECT_EQ(media_kind_of("x.mp\xFF"), std::nullopt);
}

TEST(MediaKind, extension_of_the_last_component) {
  // nullopt means there is no extension at all: no dot, or a name that starts with a dot. A
  // trailing dot gives an empty extension instead. The extension starts after the last dot, so
  // "a..b" gives "b".
  EXPECT_EQ(path_extension("/a.b/file"), std::nullopt);
  EXPECT_EQ(path_extension("/dir/.mp3"), std::nullopt);
  EXPECT_EQ(path_extension("/dir/.."), std::nullopt);
  EXPECT_EQ(path_extension("/dir/notes."), std::string_view(""));
  EXPECT_EQ(path_extension("/dir/cover.mp3.txt"), std::string_view("txt"));
  EXPECT_EQ(path_extension("/dir/a..b"), std::string_view("b"));
}

TEST(MediaKind, file_tests_look_at_the_file_system) {
  TempDir dir;
  for (const char* name : {"clip.MP4", "clip.Mp4", "clip.mp4", ".mp3", "archive.ZIP",
                           "notes.TXT", "arrow.cur", "archive.7z", "photo.jpe", "movie.mp4v",
                           "song.mp3"}) {
    write_file(dir / name, "x");
  }
  std::filesystem::create_directory(dir / "holiday.mp4");
  std::filesystem::create_symlink(dir / "song.mp3", dir / "link.mp3");
  std::filesystem::create_symlink(dir / "missing.mp3", dir / "broken.mp3");

  // Links to media files pass and the extension's case does not matter. A folder, a broken link or
  // a missing file with a media name fails.
  for (const char* name : {"clip.MP4", "clip.Mp4", "clip.mp4", "song.mp3", "link.mp3"}) {
    EXPECT_TRUE(is_media_file((dir / name).string())) << name;
    EXPECT_TRUE(is_browsable_file((dir / name).string())) << name;
  }
  for (const char* name : {".mp3", "holiday.mp4", "broken.mp3", "photo.jpe", "movie.mp4v",
                           "absent.mp4", "archive.ZIP"}) {
    EXPECT_FALSE(is_media_file((dir / name).string())) << name;
  }
  // Browsable files go beyond media (zip, txt and cur here) but not every extension is included:
  // 7z is rejected.
  for (const char* name : {"archive.ZIP", "notes.TXT", "arrow.cur"}) {
    EXPECT_TRUE(is_browsable_file((dir / name).string())) << name;
  }
  for (const char* name : {"archive.7z", "holiday.mp4", "broken.mp3", ".mp3"}) {
    EXPECT_FALSE(is_browsable_file((dir / name).string())) << name;
  }
}

TEST(MediaKind, a_fifo_is_not_a_regular_file) {
  TempDir dir;
  const auto fifo = dir / "pipe.mp3";
  // A FIFO has a media extension but is not a regular file.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(is_media_file(fifo.string()));
}

}  // namespace
}  // namespace ardevo
