#include "files/file_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
using testing::names_in;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// A save killed mid-write: another process starts saving `target` and dies
// once its new file holds some of the bytes.
bool save_killed_mid_write(const fs::path& target) {
  return testing::killed_past_file_size(4096, [&] {
    (void)write_file_replacing(target.string(), std::string(64 * 1024, 'x'));
  });
}

TEST(FileIo, a_save_removes_what_a_killed_save_of_the_same_file_left_behind) {
  TempDir dir;
  write_file(dir / "notes.txt", "old");
  write_file(dir / "other.txt", "other");
  ASSERT_TRUE(save_killed_mid_write(dir / "notes.txt"));
  ASSERT_TRUE(save_killed_mid_write(dir / "other.txt"));
  ASSERT_EQ(names_in(dir.path()).size(), 4u);  // each killed save left its new file
  EXPECT_EQ(read_file(dir / "notes.txt"), "old");

  ASSERT_TRUE(write_file_replacing((dir / "notes.txt").string(), "new"));
  EXPECT_EQ(read_file(dir / "notes.txt"), "new");
  // The leftover of notes.txt is gone; that of other.txt waits for its own
  // next save.
  const auto names = names_in(dir.path());
  ASSERT_EQ(names.size(), 3u);
  EXPECT_TRUE(names[0].starts_with(".ardevo-save-") && names[0].ends_with(".tmp")) << names[0];
  EXPECT_EQ(names[1], "notes.txt");
  EXPECT_EQ(names[2], "other.txt");

  ASSERT_TRUE(write_file_replacing((dir / "other.txt").string(), "next"));
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"notes.txt", "other.txt"}));
}

}  // namespace
}  // namespace ardevo
