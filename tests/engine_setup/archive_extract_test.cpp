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

constexpr std::uint64_t kNoLimit = UINT64_MAX;

struct Unpack {
  TempDir dir;
  std::atomic<bool> cancel{false};
  fs::path into = dir / "runtime";

  std::expected<void, std::string> run(const std::vector<ArchiveEntry>& entries, bool tar = false,
                                       std::uint64_t byte_limit = kNoLimit) {
    const fs::path archive = dir / (tar ? "runtime.tar.gz" : "runtime.zip");
    testing::write_archive(archive, entries, tar);
    return extract_archive(archive, into, cancel, byte_limit);
  }
  // The names beside the destination other than the archive: nothing but
  // the destination itself may stay there.
  std::vector<std::string> left_beside() const {
    auto names = testing::names_in(dir.path());
    std::erase_if(names, [](const std::string& name) { return name.starts_with("runtime."); });
    return names;
  }
};

// Each refused entry comes after a good one, which is removed again.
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
      EXPECT_FALSE(fs::exists(u.into)) << c.name;
      EXPECT_TRUE(u.left_beside().empty()) << c.name;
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
    EXPECT_TRUE(extract_archive(archive, u.into, u.cancel, kNoLimit));
    EXPECT_EQ(testing::read_file(u.into / "lib/libggml.so"), "lib");
    EXPECT_EQ(u.left_beside(), std::vector<std::string>{"runtime"});
  }
}

TEST(ArchiveExtract, a_truncated_archive_fails_with_the_reader_text) {
  for (bool tar : {false, true}) {
    Unpack u;
    const fs::path archive = u.dir / (tar ? "runtime.tar.gz" : "runtime.zip");
    testing::write_archive(archive, {{"big.bin", testing::pattern_bytes(200'000)}}, tar);
    fs::resize_file(archive, fs::file_size(archive) / 2);
    auto result = extract_archive(archive, u.into, u.cancel, kNoLimit);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with(tar ? "Couldn't extract " : "invalid Zip archive: "))
        << result.error();
  }
}

TEST(ArchiveExtract, the_kind_follows_the_exact_tar_gz_ending) {
  Unpack u;
  const fs::path archive = u.dir / "runtime.TAR.GZ";
  testing::write_archive(archive, {{"x", "y"}}, true);
  auto result = extract_archive(archive, u.into, u.cancel, kNoLimit);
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

TEST(ArchiveExtract, a_cancel_is_seen_between_entries_and_removes_what_was_unpacked) {
  Unpack u;
  fs::create_directories(u.into);
  testing::write_file(u.into / "earlier.txt", "an earlier unpacking");
  std::vector<ArchiveEntry> entries;
  for (int i = 0; i < 300; ++i) entries.push_back({std::to_string(i) + ".bin", std::string(32 << 10, 'a')});
  const fs::path archive = u.dir / "runtime.zip";
  testing::write_archive(archive, entries);
  std::thread watcher([&] {
    // The first entry lands in the new folder beside the destination.
    for (;;) {
      for (const auto& name : u.left_beside()) {
        if (fs::exists(u.dir / name / "0.bin")) {
          u.cancel = true;
          return;
        }
      }
      std::this_thread::yield();
    }
  });
  auto result = extract_archive(archive, u.into, u.cancel, kNoLimit);
  watcher.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Cancelled");
  EXPECT_EQ(testing::names_in(u.into), std::vector<std::string>{"earlier.txt"});
  EXPECT_EQ(u.left_beside(), std::vector<std::string>{"runtime"});
}

TEST(ArchiveExtract, links_that_lead_out_only_through_other_links_are_refused) {
  using E = ArchiveEntry;
  struct Case {
    std::string name;
    std::vector<ArchiveEntry> entries;
  };
  const std::vector<Case> cases = {
      // d/x is the root itself; u1 = d/x/.. climbs above it.
      {"a chain of links",
       {{"d/", "", E::folder}, {"d/x", "", E::link, ".."}, {"d/u1", "", E::link, "x/.."}}},
      // The later link makes the earlier one's path climb out.
      {"a link made before the link it passes through",
       {{"d/", "", E::folder}, {"e", "", E::link, "d/x/.."}, {"d/x", "", E::link, ".."}}},
      {"a chain three links deep",
       {{"a/b/", "", E::folder},
        {"a/b/up", "", E::link, "../.."},
        {"a/b/c", "", E::link, "up/a"},
        {"a/out", "", E::link, "b/c/../.."}}},
      {"a link to a link that leads out",
       {{"d/", "", E::folder},
        {"d/x", "", E::link, ".."},
        {"d/y", "", E::link, "x/../secret"}}},
      {"a loop", {{"p", "", E::link, "q"}, {"q", "", E::link, "p"}}},
  };
  for (bool tar : {false, true}) {
    for (const auto& c : cases) {
      Unpack u;
      auto result = u.run(c.entries, tar);
      ASSERT_FALSE(result) << c.name;
      EXPECT_TRUE(result.error().ends_with("Invalid symlink target path"))
          << c.name << ": " << result.error();
      EXPECT_FALSE(fs::exists(u.into)) << c.name;
      EXPECT_TRUE(u.left_beside().empty()) << c.name;
    }
  }
}

TEST(ArchiveExtract, links_through_other_links_that_stay_inside_are_kept) {
  using E = ArchiveEntry;
  Unpack u;
  ASSERT_TRUE(u.run({{"lib/real/libx.so.1", "x"},
                     {"lib/current", "", E::link, "real"},
                     {"bin/", "", E::folder},
                     {"bin/lib", "", E::link, "../lib/current"},
                     {"bin/libx.so", "", E::link, "lib/libx.so.1"},
                     {"bin/missing", "", E::link, "nothing/here"}}));
  EXPECT_EQ(testing::read_file(u.into / "bin/libx.so"), "x");
}

TEST(ArchiveExtract, an_archive_past_the_byte_limit_fails_and_leaves_nothing) {
  // 20 MB of zeros pack to a few kilobytes.
  const std::string zeros(20'000'000, '\0');
  for (bool tar : {false, true}) {
    Unpack u;
    auto result = u.run({{"small.txt", "fine"}, {"bomb.bin", zeros}}, tar, 1'000'000);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().ends_with(
        "the archive's contents exceed the space allowed for extraction"))
        << result.error();
    EXPECT_FALSE(fs::exists(u.into));
    EXPECT_TRUE(u.left_beside().empty());
    // Within the limit the same archive unpacks.
    Unpack roomy;
    EXPECT_TRUE(roomy.run({{"small.txt", "fine"}, {"bomb.bin", zeros}}, tar, 20'000'004));
  }
}

TEST(ArchiveExtract, a_failed_unpacking_leaves_an_earlier_one_as_it_was) {
  for (bool tar : {false, true}) {
    Unpack u;
    ASSERT_TRUE(u.run({{"bin/server", "old"}}, tar));
    auto result = u.run({{"bin/server", "new"}, {"../evil", "x"}}, tar);
    ASSERT_FALSE(result);
    EXPECT_EQ(testing::read_file(u.into / "bin/server"), "old");
    EXPECT_EQ(u.left_beside(), std::vector<std::string>{"runtime"});
  }
}

}  // namespace
}  // namespace ardevo
