/*
 * Tests ZIP extraction, entry-name sanitising and folder size totals. Archives come from two
 * builders: deflated_zip lets libarchive write real deflated entries, and build_stored_zip writes
 * stored entries byte by byte so that names, the UTF-8 flag and encryption are exact. Each test
 * works inside TempDir folders, and tree_of lists what ended up on disk, so a test can show both
 * what was extracted and that nothing was written anywhere else. Failures are checked by the
 * prefix or full text of the returned error.
 */
#include "files/zip_extract.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "files/folder_size.h"
#include "files/zip_names.h"
#include "test_support.h"
#include "zip_fixture.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
using testing::build_stored_zip;
using testing::read_file;
using testing::TempDir;
using testing::write_file;
using testing::ZipFixtureEntry;

// Every regular file and folder below `root`, relative to it.
std::set<std::string> tree_of(const fs::path& root) {
  // A sorted set, so that comparisons ignore the order in which the iterator walks the tree.
  std::set<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Folders get a trailing slash so that a folder "win" and a file "win" differ; for example
    // root/win/style.txt becomes "win/style.txt" and root/win becomes "win/".
    found.insert(fs::relative(entry.path(), root).string() + (entry.is_directory() ? "/" : ""));
  }
  return found;
}

// A deflated archive written by libarchive.
std::string deflated_zip(const std::vector<std::pair<std::string, std::string>>& files) {
  // libarchive writes into this fixed 1 MiB buffer and sets `used` to the bytes written, so each
  // archive built here must fit in it.
  std::vector<char> buffer(1 << 20);
  std::size_t used = 0;
  archive* writer = archive_write_new();
  archive_write_set_format_zip(writer);
  archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
  for (const auto& [name, data] : files) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
    archive_write_header(writer, entry);
    archive_write_data(writer, data.data(), data.size());
    archive_entry_free(entry);
  }
  // Closing writes the central directory and end record; `used` is complete only after this call.
  archive_write_close(writer);
  archive_write_free(writer);
  // Only the `used` bytes are kept, not the whole buffer.
  return std::string(buffer.data(), used);
}

// A nullopt expectation means the name is refused. The rules shown: both slash kinds separate, "."
// and empty parts vanish, ".." removes the part before it, and climbing above the root, absolute,
// UNC or drive-letter paths, an embedded NUL and the empty name are refused. "a/.." is accepted
// with no parts at all.
TEST(ZipNames, unsafe_names_are_refused_and_safe_ones_normalised) {
  struct Case {
    std::string name;
    std::optional<std::vector<std::string>> expected;
  };
  using V = std::vector<std::string>;
  const std::vector<Case> cases = {
      {"a.txt", V{"a.txt"}},
      {"dir/sub/", V{"dir", "sub"}},
      {"a/../b.txt", V{"b.txt"}},
      {"./a//b", V{"a", "b"}},
      {"win\\path\\f.txt", V{"win", "path", "f.txt"}},
      {"a/..", V{}},
      {"../a", std::nullopt},
      {"a/../../b", std::nullopt},
      {"a\\..\\..\\b", std::nullopt},
      {"/abs", std::nullopt},
      {"\\abs", std::nullopt},
      {"\\\\server\\share\\x", std::nullopt},
      {"C:/x", std::nullopt},
      {"c:x", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(safe_entry_components(c.name), c.expected) << c.name;
  }
}

// Only the final ".zip" is removed ("a.b.zip" keeps "a.b"); a blank stem or one that is not valid
// UTF-8 falls back to "archive".
TEST(ZipExtract, extract_folder_names) {
  EXPECT_EQ(extract_folder_name("Photos 2024.zip"), "Photos 2024");
  EXPECT_EQ(extract_folder_name(" .zip"), "archive");
  EXPECT_EQ(extract_folder_name("a.b.zip"), "a.b");
  EXPECT_EQ(extract_folder_name("bad\xFF.zip"), "archive");
}

// The second run extracts into the folder the first one made and must still succeed with the same
// path; the 100000-byte file checks that deflated data comes back whole.
TEST(ZipExtract, extracts_beside_the_archive_twice_over) {
  TempDir dir;
  write_file(dir / "Photos 2024.zip", deflated_zip({{"a.txt", "alpha"}, {"deep/er/b.txt", std::string(100000, 'b')}}));
  for (int run = 0; run < 2; ++run) {
    const auto folder = extract_zip_archive((dir / "Photos 2024.zip").string());
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, dir.str() + "/Photos 2024");
  }
  EXPECT_EQ(read_file(dir / "Photos 2024" / "a.txt"), "alpha");
  EXPECT_EQ(read_file(dir / "Photos 2024" / "deep" / "er" / "b.txt"), std::string(100000, 'b'));
}

// Without the UTF-8 flag the name is read as CP437, so byte 0x82 becomes é; the flagged name is
// taken as UTF-8 unchanged.
TEST(ZipExtract, names_are_utf8_when_flagged_and_cp437_otherwise) {
  TempDir dir;
  write_file(dir / "names.zip", build_stored_zip({
                                    {"caf\x82.txt", "cp437"},
                                    {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "utf8", true},
                                }));
  ASSERT_TRUE(extract_zip_archive((dir / "names.zip").string()));
  EXPECT_EQ(read_file(dir / "names" / "caf\u00E9.txt"), "cp437");
  EXPECT_EQ(read_file(dir / "names" / "日本.txt"), "utf8");
}

// Hostile entries are skipped, not fatal: extraction succeeds with only the two safe files. The
// second check over the whole temp folder shows that nothing escaped above the extract folder.
TEST(ZipExtract, hostile_names_never_write_outside_the_extract_folder) {
  TempDir dir;
  fs::create_directory(dir / "work");
  write_file(dir / "work" / "evil.zip", build_stored_zip({
                                           {"../a", "x"},
                                           {"a/../../b", "x"},
                                           {"/abs", "x"},
                                           {"C:/x.txt", "x"},
                                           {"a\\..\\..\\c", "x"},
                                           {"\\\\server\\share\\d", "x"},
                                           {"ok/../kept.txt", "kept"},
                                           {"win\\style.txt", "win"},
                                       }));
  const auto folder = extract_zip_archive((dir / "work" / "evil.zip").string());
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(tree_of(dir / "work" / "evil"),
            (std::set<std::string>{"kept.txt", "win/", "win/style.txt"}));
  EXPECT_EQ(tree_of(dir.path()), (std::set<std::string>{"work/", "work/evil.zip", "work/evil/",
                                                        "work/evil/kept.txt", "work/evil/win/",
                                                        "work/evil/win/style.txt"}));
}

// Links already inside the target are refused rather than followed: a linked folder fails when the
// folder is created, and a linked file fails when the file is created. The outside folder must
// stay as it was.
TEST(ZipExtract, existing_links_in_the_target_are_never_written_through) {
  TempDir dir;
  TempDir outside;
  write_file(outside / "secret.txt", "original");
  fs::create_directory(dir / "pack");
  fs::create_directory_symlink(outside.path(), dir / "pack" / "linked-dir");
  fs::create_symlink(outside / "secret.txt", dir / "pack" / "linked-file.txt");

  write_file(dir / "pack.zip", build_stored_zip({{"linked-dir/new.txt", "evil"}}));
  const auto through_dir = extract_zip_archive((dir / "pack.zip").string());
  ASSERT_FALSE(through_dir);
  EXPECT_TRUE(through_dir.error().starts_with("Couldn't create a folder: ")) << through_dir.error();

  write_file(dir / "pack.zip", build_stored_zip({{"linked-file.txt", "evil"}}));
  const auto through_file = extract_zip_archive((dir / "pack.zip").string());
  ASSERT_FALSE(through_file);
  EXPECT_TRUE(through_file.error().starts_with("Couldn't create the extracted file: "))
      << through_file.error();

  EXPECT_EQ(tree_of(outside.path()), std::set<std::string>{"secret.txt"});
  EXPECT_EQ(read_file(outside / "secret.txt"), "original");
}

// When the extract folder itself is a link, creating it fails with the system's "too many levels
// of symbolic links" error, and nothing reaches the link's target.
TEST(ZipExtract, a_link_standing_where_the_extract_folder_would_be_is_refused) {
  TempDir dir;
  TempDir outside;
  write_file(outside / "a.txt", "original");
  fs::create_directory_symlink(outside.path(), dir / "pack");
  write_file(dir / "pack.zip", build_stored_zip({{"a.txt", "evil"}, {"planted.txt", "evil"}}));
  const auto folder = extract_zip_archive((dir / "pack.zip").string());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(),
            "Couldn't create the extract folder: Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(tree_of(outside.path()), std::set<std::string>{"a.txt"});
  EXPECT_EQ(read_file(outside / "a.txt"), "original");
}

// Entries before the encrypted one stay on disk; extraction stops there, so third.txt is never
// written.
TEST(ZipExtract, an_encrypted_entry_stops_after_the_entries_before_it) {
  TempDir dir;
  write_file(dir / "locked.zip", build_stored_zip({
                                     {"first.txt", "one"},
                                     {"secret.txt", "two", false, true},
                                     {"third.txt", "three"},
                                 }));
  const auto folder = extract_zip_archive((dir / "locked.zip").string());
  ASSERT_FALSE(folder);
  EXPECT_TRUE(folder.error().starts_with("Couldn't read a ZIP entry: ")) << folder.error();
  EXPECT_EQ(tree_of(dir / "locked"), std::set<std::string>{"first.txt"});
}

// An empty stem, another extension, a folder and a missing file all get "Not a ZIP file". The
// extension check ignores case (.ZIP passes). A corrupt archive fails only after its folder has
// been made, so that folder remains.
TEST(ZipExtract, refusals_and_corrupt_archives) {
  TempDir dir;
  write_file(dir / ".zip", "x");
  write_file(dir / "a.7z", "x");
  fs::create_directory(dir / "folder.zip");
  for (const char* name : {".zip", "a.7z", "folder.zip", "absent.zip"}) {
    EXPECT_EQ(extract_zip_archive((dir / name).string()).error(), "Not a ZIP file") << name;
  }

  write_file(dir / "text.ZIP", "this is not an archive");
  const auto corrupt = extract_zip_archive((dir / "text.ZIP").string());
  ASSERT_FALSE(corrupt);
  EXPECT_TRUE(corrupt.error().starts_with("Couldn't read the ZIP file: ")) << corrupt.error();
  EXPECT_TRUE(fs::is_directory(dir / "text"));

  const std::string good = deflated_zip({{"a.txt", std::string(5000, 'a')}});
  // Dropping the last 30 bytes cuts off the archive's tail, where the central directory ends, so
  // reading must fail.
  write_file(dir / "cut.zip", good.substr(0, good.size() - 30));
  EXPECT_FALSE(extract_zip_archive((dir / "cut.zip").string()));

  write_file(dir / "taken.zip", good);
  write_file(dir / "taken", "a file where the folder would go");
  const auto taken = extract_zip_archive((dir / "taken.zip").string());
  ASSERT_FALSE(taken);
  EXPECT_TRUE(taken.error().starts_with("Couldn't create the extract folder: ")) << taken.error();

  // A bare name with no folder part is answered the same way.
  EXPECT_EQ(extract_zip_archive("bare.zip").error(), "Not a ZIP file");
}

// With a 4096-byte budget, the 2-byte entry is written whole, while the 1 MiB entry stops at or
// below the budget and the whole call fails.
TEST(ZipExtract, stops_once_the_byte_limit_would_be_passed) {
  TempDir dir;
  write_file(dir / "bomb.zip", deflated_zip({{"small.txt", "ok"}, {"big.bin", std::string(1 << 20, '\0')}}));
  fs::create_directory(dir / "out");
  const auto done = unzip_into_folder((dir / "bomb.zip").string(), (dir / "out").string(), 4096);
  ASSERT_FALSE(done);
  EXPECT_EQ(zip_failure_text(done.error()),
            "Extraction failed: the archive's contents exceed the space allowed for extraction");
  EXPECT_EQ(read_file(dir / "out" / "small.txt"), "ok");
  EXPECT_LE(fs::file_size(dir / "out" / "big.bin"), 4096u);
}

// Links are not followed: 10 + 20 + 30 = 60, without the 100000-byte file reached through either
// link. A file path and a missing path both give "Folder not found".
TEST(FolderSize, sums_files_below_without_following_links) {
  TempDir dir;
  TempDir big;
  write_file(big / "huge.bin", std::string(100000, 'x'));
  fs::create_directories(dir / "a" / "b");
  write_file(dir / "one", std::string(10, 'x'));
  write_file(dir / "a" / "two", std::string(20, 'x'));
  write_file(dir / "a" / "b" / "three", std::string(30, 'x'));
  fs::create_directory_symlink(big.path(), dir / "a" / "link");
  fs::create_symlink(big / "huge.bin", dir / "file-link");
  EXPECT_EQ(get_dir_total_size(dir.str()), 60u);

  TempDir empty;
  EXPECT_EQ(get_dir_total_size(empty.str()), 0u);
  EXPECT_EQ(get_dir_total_size((dir / "one").string()).error(), "Folder not found");
  EXPECT_EQ(get_dir_total_size((dir / "missing").string()).error(), "Folder not found");
}

// folder_total_size adds into the caller's running total; max − 3 + 10 would wrap to 6, but it
// stops at the maximum instead.
TEST(FolderSize, the_total_saturates_instead_of_wrapping) {
  TempDir dir;
  write_file(dir / "f", std::string(10, 'x'));
  std::uint64_t total = std::numeric_limits<std::uint64_t>::max() - 3;
  ASSERT_TRUE(folder_total_size(dir.str(), total));
  EXPECT_EQ(total, std::numeric_limits<std::uint64_t>::max());
}

}  // namespace
}  // namespace ardevo
