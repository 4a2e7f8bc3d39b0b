/*
 * Tests decode_save_path_header and save_image_blocking. One table covers the header:
 * percent-decoding and the values that are refused. The rest covers saving: which check comes
 * first, full replacement of an old file, the system error text, and a write cut short by a file
 * size limit. That last case must leave the old image untouched and no extra file behind.
 */
#include "media/image_save.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include "media_test_support.h"

namespace ardevo::testing {
namespace {

// '+' stays literal and is not read as a space. Values that are blank after decoding are refused,
// even an ideographic space, as are bad escapes, invalid UTF-8 such as %FF, DEL, newline, raw
// non-ASCII bytes and an encoded NUL. A tab is accepted.
TEST(SavePathHeader, decodes_percent_escapes_and_refuses_malformed_values) {
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {"C%3A%5Cpics%5Ca.png", "C:\\pics\\a.png"},
      {"%2Fhome%2fu%2Fa.png", "/home/u/a.png"},
      {"a+b.png", "a+b.png"},
      {"%E5%86%99%E7%9C%9F.png", "写真.png"},
      {" a.png ", " a.png "},  // used as decoded, not trimmed
      {"a\tb.png", "a\tb.png"},
      {std::nullopt, std::nullopt},
      {"a%2", std::nullopt},
      {"a%zz", std::nullopt},
      {"%", std::nullopt},
      {"%20%20", std::nullopt},
      {"%E3%80%80", std::nullopt},  // ideographic space only
      {"", std::nullopt},
      {"%FF.png", std::nullopt},
      {"a\x7F.png", std::nullopt},
      {"\xE5\x86\x99.png", std::nullopt},  // raw UTF-8 is not visible ASCII
      {"a\nb", std::nullopt},
      {"%2Ftmp%2Fa.png%00.jpg", std::nullopt},  // a NUL would save to /tmp/a.png
  };
  for (const auto& [header, path] : cases) {
    EXPECT_EQ(decode_save_path_header(header), path) << header.value_or("<none>");
  }
}

class SaveImage : public MediaTest {};

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST_F(SaveImage, the_empty_check_comes_before_the_folder_check) {
  // The target folder is missing, yet the empty-data error wins.
  auto result = save_image_blocking((temp_ / "nowhere" / "a.png").string(), {});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "The image data is empty");

  result = save_image_blocking((temp_ / "nowhere" / "a.png").string(), bytes_of("x"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Save folder not found");
}

TEST_F(SaveImage, saving_over_a_file_replaces_all_of_it) {
  write_file(file("a.png"), std::string(100, 'o'));
  auto result = save_image_blocking(file("a.png").string(), bytes_of("new"));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(read_file(file("a.png")), "new");
}

TEST_F(SaveImage, a_failed_write_carries_the_system_error) {
  // A directory stands where the file should go, so the write fails with EISDIR. The error follows
  // the form "Couldn't save the image: <system text> (os error N)".
  std::filesystem::create_directories(temp_ / "folder.png");
  auto result = save_image_blocking((temp_ / "folder.png").string(), bytes_of("x"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Couldn't save the image: Is a directory (os error 21)");
}

// Limits the size of files this process may write, as a full disk would:
// a write past it fails with EFBIG (the signal it would raise is ignored).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // The old limit and the SIGXFSZ handler are saved so the destructor can put both back. Only
    // the soft limit is lowered.
    getrlimit(RLIMIT_FSIZE, &saved_);
    // Without this, passing the limit would deliver SIGXFSZ, whose default action ends the
    // process.
    previous_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_handler_);
  }

 private:
  rlimit saved_{};
  sighandler_t previous_handler_;
};

TEST_F(SaveImage, a_write_that_fails_part_of_the_way_leaves_the_old_image_whole) {
  const std::string old_image(4096, 'o');
  write_file(file("photo.png"), old_image);
  std::expected<void, std::string> result;
  {
    // Lowering the limit to 64 KiB under a 256 KiB write makes the save fail part of the way. The
    // block closes before the asserts, so the limit is restored before any file is read.
    FileSizeLimit limit(64 * 1024);
    result = save_image_blocking(file("photo.png").string(),
                                 std::vector<std::uint8_t>(256 * 1024, 'n'));
  }
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Couldn't save the image: File too large (os error 27)");
  EXPECT_TRUE(read_file(file("photo.png")) == old_image) << "the old image was changed";
  // Nothing is left beside it.
  for (const auto& entry : std::filesystem::directory_iterator(temp_.path())) {
    // Anything other than photo.png or a directory would be a file left over from the failed save.
    EXPECT_TRUE(entry.path().filename() == "photo.png" || entry.is_directory()) << entry.path();
  }
}

}  // namespace
}  // namespace ardevo::testing
