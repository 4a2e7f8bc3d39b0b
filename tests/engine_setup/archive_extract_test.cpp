#include <gtest/gtest.h>

#include <thread>

#include "engine_setup/archive_extract.h"
#include "engine_test_support.h"
#include "files/test_support.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveEntry;
using testing::TempDir;

struct Unpack {
  TempDir dir;
  std::atomic<bool> cancel{false};
  fs::path into = dir / "runtime";

  std::expected<void, std::string> run(const std::vector<ArchiveEntry>& entries, bool tar = false) {
    const fs::path archive = dir / (tar ? "runtime.tar.gz" : "runtime.zip");
    testing::write_archive(archive, entries, tar);
    return extract_archive(archive, into, cancel);
  }
};

// Each refused entry comes after a good one, which stays written.
TEST(ArchiveExtract, unsafe_entry_names_are_refused_in_zip_and_tar_alike) {
  struct Case {
    std::string name;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"../evil.txt", "Invalid file path"},
      {"a/../../evil.txt", "Invalid file path"},
      {"/abs.txt", "Invalid file path"},
      {"C:/x.txt", "Invalid file path"},
      {"\\\\server\\share\\x.txt", "Invalid file path"},
  };
  for (bool tar : {false, true}) {
    for (const auto& c : cases) {
      Unpack u;
      auto result = u.run({{"good.txt", "fine"}, {c.name, "bad"}}, tar);
      ASSERT_FALSE(result) << c.name;
      const std::string expected =
          tar ? "Couldn't extract " + (u.dir / "runtime.tar.gz").string() + ": " + c.reason
              : "invalid Zip archive: " + c.reason;
      EXPECT_EQ(result.error(), expected) << c.name;
      EXPECT_EQ(testing::read_file(u.into / "good.txt"), "fine");
      EXPECT_FALSE(fs::exists(u.dir / "evil.txt"));
      EXPECT_FALSE(fs::exists("/abs.txt"));
    }
  }
}

TEST(ArchiveExtract, nothing_is_written_through_a_link) {
  struct Case {
    std::vector<ArchiveEntry> entries;
    std::string reason;
  };
  const std::vector<Case> cases = {
      // A link inside the tree, then an entry written through it.
      {{{"real/", "", ArchiveEntry::folder},
        {"lnk", "", ArchiveEntry::link, "real"},
        {"lnk/x.txt", "through"}},
       "Symlink is not inherently safe"},
      // A link pointing out of the tree.
      {{{"out", "", ArchiveEntry::link, "../../outside"}}, "Invalid symlink target path"},
      {{{"abs", "", ArchiveEntry::link, "/etc"}}, "Invalid symlink target path"},
      // A file entry whose place is already a link.
      {{{"target.txt", "t"}, {"lnk", "", ArchiveEntry::link, "target.txt"}, {"lnk", "over"}},
       "Symlink is not inherently safe"},
  };
  for (bool tar : {false, true}) {
    for (const auto& c : cases) {
      Unpack u;
      auto result = u.run(c.entries, tar);
      ASSERT_FALSE(result);
      EXPECT_TRUE(result.error().ends_with(c.reason)) << result.error();
      EXPECT_FALSE(fs::exists(u.into / "real/x.txt"));
    }
  }
}

TEST(ArchiveExtract, a_folder_entry_then_a_file_in_it_and_links_inside_the_tree_work) {
  for (bool tar : {false, true}) {
    Unpack u;
    ASSERT_TRUE(u.run({{"bin/", "", ArchiveEntry::folder},
                       {"bin/llama-server", "#!/bin/sh\n", ArchiveEntry::file, "", true},
                       {"lib/libggml.so.1", "lib"},
                       {"lib/libggml.so", "", ArchiveEntry::link, "libggml.so.1"},
                       {"a/../b.txt", "b"}},
                      tar));
    EXPECT_TRUE(fs::is_directory(u.into / "bin"));
    const auto perms = fs::status(u.into / "bin/llama-server").permissions();
    EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(testing::read_file(u.into / "lib/libggml.so"), "lib");
    EXPECT_EQ(testing::read_file(u.into / "b.txt"), "b");
    // Unpacking the same archive again over the folder succeeds.
    const fs::path archive = u.dir / (tar ? "runtime.tar.gz" : "runtime.zip");
    EXPECT_TRUE(extract_archive(archive, u.into, u.cancel));
  }
}

TEST(ArchiveExtract, a_truncated_archive_fails_with_the_reader_text) {
  for (bool tar : {false, true}) {
    Unpack u;
    const fs::path archive = u.dir / (tar ? "runtime.tar.gz" : "runtime.zip");
    testing::write_archive(archive, {{"big.bin", testing::pattern_bytes(200'000)}}, tar);
    fs::resize_file(archive, fs::file_size(archive) / 2);
    auto result = extract_archive(archive, u.into, u.cancel);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with(tar ? "Couldn't extract " : "invalid Zip archive: "))
        << result.error();
  }
}

TEST(ArchiveExtract, the_kind_follows_the_exact_tar_gz_ending) {
  Unpack u;
  const fs::path archive = u.dir / "runtime.TAR.GZ";
  testing::write_archive(archive, {{"x", "y"}}, true);
  auto result = extract_archive(archive, u.into, u.cancel);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("invalid Zip archive: ")) << result.error();
}

TEST(ArchiveExtract, a_cancel_before_the_start_creates_nothing) {
  Unpack u;
  u.cancel = true;
  auto result = u.run({{"x", "y"}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Cancelled");
  EXPECT_FALSE(fs::exists(u.into));
}

TEST(ArchiveExtract, a_cancel_is_seen_between_entries) {
  Unpack u;
  std::vector<ArchiveEntry> entries;
  for (int i = 0; i < 300; ++i) entries.push_back({std::to_string(i) + ".bin", std::string(32 << 10, 'a')});
  const fs::path archive = u.dir / "runtime.zip";
  testing::write_archive(archive, entries);
  std::thread watcher([&] {
    while (!fs::exists(u.into / "0.bin")) std::this_thread::yield();
    u.cancel = true;
  });
  auto result = extract_archive(archive, u.into, u.cancel);
  watcher.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Cancelled");
  EXPECT_FALSE(fs::exists(u.into / "299.bin"));
}

}  // namespace
}  // namespace ardevo
