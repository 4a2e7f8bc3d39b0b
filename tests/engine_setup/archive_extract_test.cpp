/*
 * Tests extract_archive on ZIP and tar.gz archives written by testing::write_archive, running most
 * cases for both kinds. Unpack gives each case a fresh temporary folder, a cancel flag and the
 * destination "runtime", and run writes the archive beside the destination before it extracts.
 * Each failure is checked for its exact error text and for what it leaves behind: either no
 * destination and nothing beside it, or the earlier destination unchanged. Later tests add an
 * optional step before the replace, a FIFO-fed tar stream, patched ZIP headers and lowered process
 * limits.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "core/handles.h"
#include "engine_setup/archive_extract.h"
#include "engine_setup/install_record.h"
#include "engine_setup/link_resolution.h"
#include "engine_test_support.h"
#include "files/test_support.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveEntry;
using testing::TempDir;

// No archive in these tests comes near UINT64_MAX bytes, so this byte limit never triggers.
constexpr std::uint64_t kNoLimit = UINT64_MAX;

struct Unpack {
  TempDir dir;
  std::atomic<bool> cancel{false};
  // Declared after dir, so dir is built first; member initializers run in declaration order.
  fs::path into = dir / "runtime";

  std::expected<void, std::string> run(const std::vector<ArchiveEntry>& entries, bool tar = false,
                                       std::uint64_t byte_limit = kNoLimit) {
    // The name starts with "runtime.", so left_beside ignores it. The ".tar.gz" ending is what
    // makes extract_archive read it as tar.
    const fs::path archive = dir / (tar ? "runtime.tar.gz" : "runtime.zip");
    testing::write_archive(archive, entries, tar);
    return extract_archive(archive, into, cancel, byte_limit);
  }
  // The names beside the destination other than the archive: nothing but
  // the destination itself may stay there.
  std::vector<std::string> left_beside() const {
    auto names = testing::names_in(dir.path());
    // Only the archive names are dropped. "runtime" itself has no dot and stays, and so does a
    // staging name, which starts with '.'.
    std::erase_if(names, [](const std::string& name) { return name.starts_with("runtime."); });
    return names;
  }
  // The folder the entries go to before they replace the destination.
  std::optional<fs::path> staging() const {
    for (const auto& name : left_beside()) {
      // The first name with the staging prefix is taken; the tests expect at most one such folder.
      if (name.starts_with(".runtime.unpacking-")) return dir / name;
    }
    return std::nullopt;
  }
};

// `count` folders of the name `name`, one inside the other.
std::string nested(const std::string& name, int count) {
  std::string path;
  // For example, nested("..", 3) gives "../../../".
  for (int i = 0; i < count; ++i) path += name + "/";
  return path;
}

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
  // A fresh Unpack per case keeps one case's leftovers out of the next case's checks.
  for (bool tar : {false, true}) {
    for (const auto& c : cases) {
      Unpack u;
      auto result = u.run({{"good.txt", "fine"}, {c.name, "bad"}}, tar);
      ASSERT_FALSE(result) << c.name;
      // A tar error names the archive path, while a ZIP error carries only the reader's prefix
      // before the reason.
      const std::string expected =
          tar ? "Couldn't extract " + (u.dir / "runtime.tar.gz").string() + ": " + c.reason
              : "invalid Zip archive: " + c.reason;
      EXPECT_EQ(result.error(), expected) << c.name;
      EXPECT_FALSE(fs::exists(u.into)) << c.name;
      EXPECT_TRUE(u.left_beside().empty()) << c.name;
      // The good entry came first, so a refusal must also remove what was already written, and
      // neither escaping name may appear outside.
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
    // "a/../b.txt" ends up inside the tree as b.txt and is accepted, unlike "../evil.txt". The
    // entry with the trailing true is the one checked for owner execute.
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
    // Extracting over an existing destination replaces it, and no staging folder is left
    // afterwards.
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
    // Halving the file cuts the archive partway through, so the reader hits a premature end.
    fs::resize_file(archive, fs::file_size(archive) / 2);
    auto result = extract_archive(archive, u.into, u.cancel, kNoLimit);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with(tar ? "Couldn't extract " : "invalid Zip archive: "))
        << result.error();
  }
}

TEST(ArchiveExtract, the_kind_follows_the_exact_tar_gz_ending) {
  Unpack u;
  // Only the exact lowercase ending selects tar, so these tar.gz bytes go to the ZIP reader and
  // fail there.
  const fs::path archive = u.dir / "runtime.TAR.GZ";
  testing::write_archive(archive, {{"x", "y"}}, true);
  auto result = extract_archive(archive, u.into, u.cancel, kNoLimit);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("invalid Zip archive: ")) << result.error();
}

TEST(ArchiveExtract, a_cancel_before_the_start_creates_nothing) {
  Unpack u;
  // The cancel is set before extract_archive runs, so it returns at once and no destination folder
  // is made.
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
  // 300 entries of 32 << 10 = 32768 bytes, about 9.8 MB unpacked, keep extraction running long
  // enough for the watcher to cancel partway through.
  for (int i = 0; i < 300; ++i) entries.push_back({std::to_string(i) + ".bin", std::string(32 << 10, 'a')});
  const fs::path archive = u.dir / "runtime.zip";
  testing::write_archive(archive, entries);
  std::thread watcher([&] {
    // The first entry lands in the new folder beside the destination.
    for (;;) {
      // The staging folder is the only other name beside the archive, so the first 0.bin found
      // marks the first entry as unpacked.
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
  // The earlier destination still holds just its own file, so the partial tree never replaced it.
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
  // bin/lib leads through lib/current to lib/real, so bin/libx.so reaches lib/real/libx.so.1.
  // bin/missing points at nothing but stays inside, and it is kept too.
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
    // The first run leaves "old"; the second unpacks "new" before it meets the escaping name.
    ASSERT_TRUE(u.run({{"bin/server", "old"}}, tar));
    auto result = u.run({{"bin/server", "new"}, {"../evil", "x"}}, tar);
    ASSERT_FALSE(result);
    EXPECT_EQ(testing::read_file(u.into / "bin/server"), "old");
    EXPECT_EQ(u.left_beside(), std::vector<std::string>{"runtime"});
  }
}

// Sixteen folders of 254-byte names put the link `b` past the longest path
// the system takes whole, though each link's own text is short.
TEST(ArchiveExtract, a_link_chain_through_a_path_longer_than_the_system_takes_is_followed) {
  using E = ArchiveEntry;
  std::string folders;  // F1/.../F16/
  // Each folder takes 255 bytes with its slash, 4080 for all sixteen. fifteen is the first fifteen
  // folders without the last slash, 15 * 255 - 1 = 3824 bytes.
  for (char c = 'a'; c < 'a' + 16; ++c) folders += std::string(254, c) + "/";
  const std::string fifteen = folders.substr(0, 15 * 255 - 1);
  const std::string sixteenth = std::string(254, 'a' + 15);
  std::string tens;  // e1/.../e10/
  // The ten folders e1 to e10 put b 16 + 10 = 26 folders deep, which is why 26 ".." bring it back
  // to the root.
  for (int i = 1; i <= 10; ++i) tens += "e" + std::to_string(i) + "/";
  // b, 26 folders down, leads back to the root; c leads to the 15th folder;
  // a goes through c and b, so whatever follows b starts at the root.
  const std::vector<E> chain = {
      {folders + tens + "b", "", E::link, nested("..", 26)},
      {"c", "", E::link, fifteen},
  };
  struct Case {
    std::string after_b;
    bool refused;
  };
  // From the root, 13 ".." or a single ".." leave the tree and are refused. The third case names
  // the first two folders, which lie inside, so a is kept as a folder link.
  const std::vector<Case> cases = {
      {nested("..", 13), true},
      {"..", true},
      {std::string(254, 'a') + "/" + std::string(254, 'b'), false},
  };
  for (bool tar : {false, true}) {
    for (const auto& c : cases) {
      Unpack u;
      auto entries = chain;
      entries.push_back({"a", "", E::link, "c/" + sixteenth + "/" + tens + "b/" + c.after_b});
      auto result = u.run(entries, tar);
      EXPECT_EQ(!result, c.refused) << c.after_b.substr(0, 20);
      if (c.refused) {
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().ends_with("Invalid symlink target path")) << result.error();
        EXPECT_FALSE(fs::exists(u.into));
        EXPECT_TRUE(u.left_beside().empty());
      } else {
        EXPECT_TRUE(fs::is_directory(u.into / "a"));
      }
    }
  }
}

TEST(ArchiveExtract, a_tree_deeper_than_the_open_file_limit_unpacks_and_is_removed) {
  const std::string deep = nested("d", 300);
  for (bool tar : {false, true}) {
    Unpack u;
    // With at most 64 open descriptors, a 300-deep tree cannot be walked holding one descriptor
    // per level. Unpacking, reading, replacing and removing must still succeed.
    const testing::SoftLimit limit(RLIMIT_NOFILE, 64);
    const std::vector<ArchiveEntry> good = {
        {deep + "llama-server", "#!/bin/sh\n", ArchiveEntry::file, "", true},
        {deep + "lib", "", ArchiveEntry::link, nested("..", 300) + "d"},
    };
    ASSERT_TRUE(u.run(good, tar));
    UniqueFd into(::open(u.into.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(into);
    // The tree is read from a descriptor of the destination, and reached gives the found file's
    // path relative to it.
    auto tree = UnpackedTree::read(into.get(), u.cancel);
    ASSERT_TRUE(tree);
    auto server = locate_installed_file(*tree, "llama-server", u.cancel);
    ASSERT_TRUE(server) << server.error();
    EXPECT_EQ(server->reached, deep + "llama-server");
    // A second unpacking swaps the deep tree out and removes it.
    ASSERT_TRUE(u.run(good, tar));
    EXPECT_EQ(u.left_beside(), std::vector<std::string>{"runtime"});
    // A refused entry after the deep one removes all that was unpacked.
    auto refused = u.run({good[0], {"../evil", "x"}}, tar);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().ends_with("Invalid file path")) << refused.error();
    EXPECT_EQ(u.left_beside(), std::vector<std::string>{"runtime"});
  }
}

TEST(ArchiveExtract, the_link_check_stops_at_a_cancel) {
  testing::TempDir dir;
  fs::create_directories(dir / "lib/real");
  fs::create_directory_symlink("real", dir / "lib/current");
  fs::create_symlink("../lib/current", dir / "lib/up");
  UniqueFd root(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(root);
  std::atomic<bool> cancel{false};
  // Before any cancel, the chain lib/up to lib/current to real passes the check and returns true.
  EXPECT_EQ(UnpackedTree::read(root.get(), cancel)->every_link_stays_inside(cancel), true);
  auto tree = UnpackedTree::read(root.get(), cancel);
  ASSERT_TRUE(tree);
  // The cancel is set only after read succeeds, so the error ECANCELED comes from the link check
  // itself.
  cancel = true;
  const auto stopped = tree->every_link_stays_inside(cancel);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), ECANCELED);
}

// The step before the replace sees the whole unpacked tree; when it fails,
// or a cancel comes while it runs, the earlier folder stays as it was.
TEST(ArchiveExtract, the_work_before_the_replace_decides_whether_the_folder_is_replaced) {
  struct Case {
    std::string name;
    std::function<std::expected<void, std::string>(std::atomic<bool>& cancel)> ending;
    std::string error;  // empty: the new tree replaces the earlier one
  };
  const std::vector<Case> cases = {
      {"the step succeeds", [](std::atomic<bool>&) -> std::expected<void, std::string> { return {}; }, ""},
      {"the step fails",
       [](std::atomic<bool>&) -> std::expected<void, std::string> {
         return std::unexpected("llama-server was not found");
       },
       "llama-server was not found"},
      {"a cancel comes while the step runs",
       [](std::atomic<bool>& cancel) -> std::expected<void, std::string> {
         cancel = true;
         return {};
       },
       "Cancelled"},
  };
  for (bool tar : {false, true}) {
    for (const auto& c : cases) {
      Unpack u;
      ASSERT_TRUE(u.run({{"bin/server", "old"}}, tar));
      std::string seen;
      // The step receives the staged tree. seen records the server path it found there, proving
      // the step ran on the new tree before the replace.
      const UnpackedTreeStep step = [&](UnpackedTree& tree, int) {
        auto found = locate_installed_file(tree, "server", u.cancel);
        if (found) seen = found->reached.string();
        return c.ending(u.cancel);
      };
      const fs::path archive = u.dir / (tar ? "runtime.tar.gz" : "runtime.zip");
      testing::write_archive(archive, {{"lib/", "", ArchiveEntry::folder}, {"bin/server", "new"}}, tar);
      auto result = extract_archive(archive, u.into, u.cancel, kNoLimit, step);
      EXPECT_EQ(seen, "bin/server") << c.name;
      if (c.error.empty()) {
        EXPECT_TRUE(result) << c.name << ": " << result.error();
        EXPECT_EQ(testing::read_file(u.into / "bin/server"), "new") << c.name;
      } else {
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name;
        EXPECT_EQ(testing::read_file(u.into / "bin/server"), "old") << c.name;
        // Only the new archive has lib, so its absence shows the new tree was not swapped in.
        EXPECT_FALSE(fs::exists(u.into / "lib")) << c.name;
      }
      EXPECT_EQ(u.left_beside(), std::vector<std::string>{"runtime"}) << c.name;
    }
  }
}

// A tar archive that cannot be read or written fails with the one message
// that stands for tar's failure; the program's own entry and link rules and
// its byte limit add their reason.
TEST(ArchiveExtract, tar_failures_give_the_extraction_message_and_refusals_their_reason) {
  using E = ArchiveEntry;
  struct Case {
    std::string name;
    std::function<void(const fs::path& archive)> write;
    std::string reason;  // after "Couldn't extract <archive>: "; empty for the message alone
    std::uint64_t byte_limit = kNoLimit;
    std::uint64_t file_size_limit = 0;  // 0: none
  };
  // Wraps an entry list as a writer of a tar archive, for cases that need no byte patching.
  const auto entries = [](std::vector<E> list) {
    return [list](const fs::path& archive) { testing::write_archive(archive, list, true); };
  };
  const std::vector<Case> cases = {
      {"a truncated archive",
       [](const fs::path& archive) {
         testing::write_archive(archive, {{"big.bin", testing::pattern_bytes(200'000)}}, true);
         fs::resize_file(archive, fs::file_size(archive) / 2);
       },
       ""},
      {"a ZIP archive under the tar name",
       [](const fs::path& archive) { testing::write_archive(archive, {{"x", "y"}}); }, ""},
      {"a file that cannot be written", entries({{"big.bin", testing::pattern_bytes(300'000)}}), "",
       kNoLimit, 100'000},
      {"a link that leads out", entries({{"d/", "", E::folder}, {"d/x", "", E::link, ".."}, {"d/y", "", E::link, "x/.."}}),
       "Invalid symlink target path"},
      {"an entry written through a link",
       entries({{"real/", "", E::folder}, {"lnk", "", E::link, "real"}, {"lnk/x.txt", "through"}}),
       "Symlink is not inherently safe"},
      {"an entry name that climbs out", entries({{"../evil.txt", "bad"}}), "Invalid file path"},
      {"contents past the byte limit", entries({{"big.bin", testing::pattern_bytes(5000)}}),
       "the archive's contents exceed the space allowed for extraction", 1000},
  };
  for (const auto& c : cases) {
    Unpack u;
    const fs::path archive = u.dir / "runtime.tar.gz";
    c.write(archive);
    std::expected<void, std::string> result;
    {
      std::optional<testing::FileSizeLimit> limit;
      // The limit applies only where a case sets one, and the scope lifts it again before the
      // checks. 100,000 bytes stops the 300,000-byte entry partway through.
      if (c.file_size_limit) limit.emplace(c.file_size_limit);
      result = extract_archive(archive, u.into, u.cancel, c.byte_limit);
    }
    ASSERT_FALSE(result) << c.name;
    const std::string message = "Couldn't extract " + archive.string();
    EXPECT_EQ(result.error(), c.reason.empty() ? message : message + ": " + c.reason) << c.name;
    EXPECT_FALSE(fs::exists(u.into)) << c.name;
    EXPECT_TRUE(u.left_beside().empty()) << c.name;
  }
}

// Whether the thread `tid` of this process sleeps (as in a read that waits).
bool thread_sleeps(pid_t tid) {
  // The state letter follows the last ')', because the thread name in parentheses can itself
  // contain ')'; "S" is an interruptible sleep.
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto name_end = text.rfind(')');
  return name_end != std::string::npos && text.compare(name_end, 3, ") S") == 0;
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // An interrupted write is retried. A zero or failed write fails the assertion, which returns
    // from this helper only.
    if (n < 0 && errno == EINTR) continue;
    ASSERT_GT(n, 0);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The archive comes through a pipe whose end is held back until every entry
// is unpacked and the extraction waits for the end: the cancel falls between
// the last entry and the link check.
TEST(ArchiveExtract, a_cancel_after_the_last_entry_never_replaces_the_destination) {
  ::signal(SIGPIPE, SIG_IGN);
  Unpack u;
  fs::create_directories(u.into);
  testing::write_file(u.into / "earlier.txt", "an earlier unpacking");
  const fs::path archive = u.dir / "runtime.tar.gz";
  // Making the archive a FIFO makes the reader wait for each byte the feeder sends.
  ASSERT_EQ(::mkfifo(archive.c_str(), 0600), 0);
  // Without the end marker, the reader waits after the last entry, a link, until the feeder writes
  // TAR_END.
  const std::string entries = testing::tar_stream_without_end(
      {{"bin/server", "new"}, {"lib/real/libx.so", "x"}, {"last", "", ArchiveEntry::link, "lib/real"}});
  // The id of the thread that will run extract_archive, so the feeder can see it sleeping in its
  // read.
  const pid_t unpacking = static_cast<pid_t>(::syscall(SYS_gettid));
  std::atomic<bool> returned{false};
  std::thread feeder([&] {
    // Opening the FIFO for writing waits until extract_archive opens it for reading.
    UniqueFd pipe(::open(archive.c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(pipe);
    write_all(pipe.get(), entries);
    while (!returned) {
      const auto staging = u.staging();
      // Both conditions are needed: the last entry has reached staging, and the extractor is
      // asleep waiting for more input. returned ends the loop if extraction comes back first.
      if (staging && fs::is_symlink(*staging / "last") && thread_sleeps(unpacking)) break;
      std::this_thread::yield();
    }
    u.cancel = true;
    // The cancel is set before the end marker, so extraction finishes reading and then sees the
    // cancel before the link check and the replace.
    write_all(pipe.get(), testing::TAR_END);
  });
  auto result = extract_archive(archive, u.into, u.cancel, kNoLimit);
  returned = true;
  feeder.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Cancelled");
  EXPECT_EQ(testing::names_in(u.into), std::vector<std::string>{"earlier.txt"});
  EXPECT_EQ(u.left_beside(), std::vector<std::string>{"runtime"});
}

// Patches the header fields of the only entry of a ZIP archive: `at` gets
// the offset of a field in the central directory and in the local header.
void patch_zip(const fs::path& archive, const std::function<void(std::string&, std::size_t central, std::size_t local)>& at) {
  std::string bytes = testing::read_file(archive);
  // The archive has a single entry, so the first central directory signature belongs to it, and
  // its local header starts the file at offset 0.
  const std::size_t central = bytes.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  at(bytes, central, 0);
  testing::write_file(archive, bytes);
}

void put16(std::string& bytes, std::size_t at, std::uint16_t value) {
  // ZIP header fields are little-endian, so the low byte goes first.
  bytes[at] = static_cast<char>(value & 0xff);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

TEST(ArchiveExtract, zip_failures_have_the_readers_texts) {
  using Patch = std::function<void(std::string&, std::size_t, std::size_t)>;
  struct Case {
    std::string name;
    Patch patch;
    std::uint64_t byte_limit;
    std::string expected;  // whole text, or its beginning when it ends in ": "
  };
  const std::vector<Case> cases = {
      {"a checksum that does not match",
       [](std::string& b, std::size_t central, std::size_t) { b[central + 16] ^= 1; }, kNoLimit,
       "i/o error"},
      {"a compression method the reader lacks",
       [](std::string& b, std::size_t central, std::size_t local) {
         // The compression method field is at offset 10 in the central header and offset 8 in the
         // local one; both are changed so they agree.
         put16(b, central + 10, 6);
         put16(b, local + 8, 6);
       },
       kNoLimit, "unsupported Zip archive: "},
      {"an encrypted entry",
       [](std::string& b, std::size_t central, std::size_t local) {
         // Bit 0 of the general-purpose flags is the encryption flag, at offset 8 in the central
         // header and offset 6 in the local one.
         b[central + 8] |= 1;
         b[local + 6] |= 1;
       },
       kNoLimit, "unsupported Zip archive: "},
      {"contents past the byte limit", [](std::string&, std::size_t, std::size_t) {}, 1000,
       "unsupported Zip archive: the archive's contents exceed the space allowed for extraction"},
  };
  for (const auto& c : cases) {
    Unpack u;
    const fs::path archive = u.dir / "runtime.zip";
    testing::write_archive(archive, {{"data.bin", testing::pattern_bytes(5000)}});
    patch_zip(archive, c.patch);
    auto result = extract_archive(archive, u.into, u.cancel, c.byte_limit);
    ASSERT_FALSE(result) << c.name;
    // A prefix ending in ": " is matched as the beginning, and the reader's own reason must follow
    // it.
    if (c.expected.ends_with(": ")) {
      EXPECT_TRUE(result.error().starts_with(c.expected)) << c.name << ": " << result.error();
      EXPECT_GT(result.error().size(), c.expected.size()) << c.name << ": the reader's reason follows";
    } else {
      EXPECT_EQ(result.error(), c.expected) << c.name;
    }
    EXPECT_TRUE(u.left_beside().empty()) << c.name;
  }
}

TEST(ArchiveExtract, a_write_that_fails_is_an_io_error) {
  Unpack u;
  const fs::path archive = u.dir / "runtime.zip";
  testing::write_archive(archive, {{"big.bin", testing::pattern_bytes(300'000)}});
  std::expected<void, std::string> result;
  {
    // The scope lifts the file size limit before the checks. A 100,000-byte cap makes writing the
    // 300,000-byte entry fail.
    testing::FileSizeLimit limit(100'000);
    result = extract_archive(archive, u.into, u.cancel, kNoLimit);
  }
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "i/o error");
  EXPECT_TRUE(u.left_beside().empty());
}

}  // namespace
}  // namespace ardevo
