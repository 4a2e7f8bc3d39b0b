/*
 * Tests file-entry operations on real temporary folders: name validation, path keys and
 * containment, creating folders, renaming, moving and deleting. Each operation returns either the
 * resulting path or a message, and the tests compare messages word for word. Rename and move are
 * checked never to take a name already held, whether by a file, a hard link, a symbolic link or a
 * dangling link, and to leave both folders as they were when they refuse. Moves across file
 * systems need /dev/shm on another device than the temporary folder; where it is not, those tests
 * are skipped.
 */
#include "files/entry_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "test_support.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
using testing::names_in;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// A folder on another file system than the system's temporary folder, so
// that a rename between them fails with EXDEV.
std::optional<TempDir> other_device_dir() {
  // Both folders must stat and report different st_dev values; otherwise no second file system is
  // available and callers skip.
  struct stat tmp{};
  struct stat shm{};
  if (stat(fs::temp_directory_path().c_str(), &tmp) != 0 || stat("/dev/shm", &shm) != 0 ||
      tmp.st_dev == shm.st_dev) {
    return std::nullopt;
  }
  // A TempDir created under /dev/shm.
  return std::optional<TempDir>(std::in_place, "/dev/shm");
}

// Names are trimmed of ASCII spaces and the ideographic space U+3000; "..." and "CON" are ordinary
// names here, while "." and ".." are refused only after trimming.
TEST(EntryNames, validation_table) {
  struct Case {
    std::string name;
    std::string expected;  // the trimmed name, or the message
  };
  const std::vector<Case> cases = {
      {"  new folder \u3000", "new folder"},
      {"...", "..."},
      {"CON", "CON"},
      {" \u3000 ", "Enter a name"},
      {".", "This name can't be used"},
      {" .. ", "This name can't be used"},
      {"a/b", "Names can't contain path separators"},
      {"a\\b", "Names can't contain path separators"},
      {"a:b", "The name contains characters that aren't allowed"},
      {"why?", "The name contains characters that aren't allowed"},
      {"a|b", "The name contains characters that aren't allowed"},
      {"<x>", "The name contains characters that aren't allowed"},
      {"\"q\"", "The name contains characters that aren't allowed"},
      {"star*", "The name contains characters that aren't allowed"},
  };
  for (const auto& c : cases) {
    const auto result = validate_entry_name(c.name);
    // Success yields the trimmed name and failure the message, so one string column covers both.
    EXPECT_EQ(result ? *result : result.error(), c.expected) << c.name;
  }
}

TEST(PathIdentity, keys_and_containment) {
  // Repeated slashes collapse and a trailing one drops, so the root's key is the empty string.
  EXPECT_EQ(path_to_slash_string("/a//b/"), "/a/b");
  EXPECT_EQ(path_to_slash_string("///"), "");
  // A path counts as inside itself, and containment is by whole components: "/a/bc" is not inside
  // "/a/b".
  EXPECT_TRUE(is_path_inside("/a/b", "/a/b/"));
  EXPECT_TRUE(is_path_inside("/a/b/c", "/a/b"));
  EXPECT_TRUE(is_path_inside("/a//b/c/", "/a/b"));
  EXPECT_FALSE(is_path_inside("/a/bc", "/a/b"));
  EXPECT_FALSE(is_path_inside("/a/b", "/"));  // the root's key is empty
  EXPECT_FALSE(is_path_inside("/A/B/c", "/a/b"));  // Linux names keep their case

  // "." components and extra slashes don't matter, and a symbolic link matches its target, but a
  // hard link is another path and does not.
  EXPECT_TRUE(is_same_path("/x/./y//", "/x/y"));
  EXPECT_FALSE(is_same_path("/x/Y", "/x/y"));
  TempDir dir;
  write_file(dir / "f", "x");
  fs::create_symlink(dir / "f", dir / "link");
  EXPECT_TRUE(is_same_path((dir / "link").string(), (dir / "f").string()));
  fs::create_hard_link(dir / "f", dir / "hard");
  EXPECT_FALSE(is_same_path((dir / "hard").string(), (dir / "f").string()));
}

TEST(CreateFolder, trims_the_name_and_refuses_existing_names) {
  TempDir dir;
  // The returned path is the parent joined with the trimmed name.
  const auto created = create_fs_dir(dir.str(), " \u3000New ");
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(*created, dir.str() + "/New");
  EXPECT_TRUE(fs::is_directory(dir / "New"));

  write_file(dir / "taken", "x");
  EXPECT_EQ(create_fs_dir(dir.str(), "taken").error(), "An item with the same name already exists");
  // The parent is checked before the name: an empty name under a file reports the parent, not
  // "Enter a name".
  EXPECT_EQ(create_fs_dir((dir / "taken").string(), "").error(), "Parent folder not found");
  EXPECT_EQ(create_fs_dir("", "x").error(), "Parent folder not found");
  EXPECT_EQ(create_fs_dir(dir.str(), "a:b").error(),
            "The name contains characters that aren't allowed");
}

TEST(RenameEntry, renames_in_place_and_never_replaces) {
  TempDir dir;
  write_file(dir / "old.txt", "mine");
  write_file(dir / "other.txt", "theirs");
  EXPECT_EQ(rename_fs_entry((dir / "old.txt").string(), "other.txt").error(),
            "An item with the same name already exists");
  EXPECT_EQ(read_file(dir / "other.txt"), "theirs");

  // A name that trims to the current one returns the unchanged path instead of an error.
  EXPECT_EQ(rename_fs_entry((dir / "old.txt").string(), " old.txt "), (dir / "old.txt").string());
  const auto renamed = rename_fs_entry((dir / "old.txt").string(), "New.txt");
  ASSERT_TRUE(renamed) << renamed.error();
  EXPECT_EQ(*renamed, dir.str() + "/New.txt");
  // Case-only renames are real renames on a case-sensitive file system.
  EXPECT_EQ(rename_fs_entry((dir / "New.txt").string(), "new.txt"), dir.str() + "/new.txt");
  EXPECT_TRUE(fs::exists(dir / "new.txt"));
  EXPECT_FALSE(fs::exists(dir / "New.txt"));

  // An empty path and a dangling link are both reported as missing, so the source is checked
  // through its link.
  EXPECT_EQ(rename_fs_entry("", "x").error(), "Item not found");
  fs::create_symlink(dir / "missing", dir / "broken");
  EXPECT_EQ(rename_fs_entry((dir / "broken").string(), "x").error(), "Item not found");
}

TEST(RenameEntry, another_existing_name_for_the_same_file_is_refused_and_nothing_changes) {
  TempDir dir;
  write_file(dir / "f", "mine");
  fs::create_hard_link(dir / "f", dir / "hard");
  fs::create_symlink(dir / "f", dir / "link");
  // Every pair among the three names of one file, in either direction.
  const std::pair<const char*, const char*> cases[] = {
      {"f", "hard"}, {"hard", "f"}, {"link", "f"}, {"f", "link"}, {"hard", "link"},
  };
  for (const auto& [source, new_name] : cases) {
    const auto renamed = rename_fs_entry((dir / source).string(), new_name);
    // gtest builds the streamed message only when the assertion fails, that is when renamed holds
    // a path, so *renamed is then valid.
    ASSERT_FALSE(renamed) << source << " -> " << new_name << ": " << *renamed;
    EXPECT_EQ(renamed.error(), "An item with the same name already exists") << source << " -> " << new_name;
  }
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"f", "hard", "link"}));
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(fs::hard_link_count(dir / "f"), 2u);
  EXPECT_EQ(read_file(dir / "hard"), "mine");
}

// Calling move_entry_with_fallback directly skips the name check, standing in for a name taken
// between check and move.
TEST(RenameEntry, a_target_that_appears_after_the_check_is_not_replaced) {
  TempDir dir;
  write_file(dir / "source", "mine");
  // The check has passed; another program now takes the name.
  write_file(dir / "target", "theirs");
  const auto moved = move_entry_with_fallback((dir / "source").string(), (dir / "target").string());
  ASSERT_FALSE(moved);
  // The text after the prefix is the system's message for an existing target.
  EXPECT_TRUE(moved.error().starts_with("Couldn't move the item: File exists")) << moved.error();
  EXPECT_EQ(read_file(dir / "target"), "theirs");
  EXPECT_EQ(read_file(dir / "source"), "mine");
}

// Eight threads move their own file onto "win" at once.
TEST(RenameEntry, concurrent_renames_onto_one_name_leave_exactly_one_winner) {
  TempDir dir;
  constexpr int RACERS = 8;
  for (int i = 0; i < RACERS; ++i) write_file(dir / ("f" + std::to_string(i)), std::to_string(i));
  std::atomic<int> succeeded{0};
  std::vector<std::thread> racers;
  for (int i = 0; i < RACERS; ++i) {
    racers.emplace_back([&, i] {
      if (move_entry_with_fallback((dir / ("f" + std::to_string(i))).string(), (dir / "win").string())) {
        ++succeeded;
      }
    });
  }
  for (auto& racer : racers) racer.join();
  EXPECT_EQ(succeeded.load(), 1);
  // One winner named "win" plus seven untouched sources gives 8 entries, so no file was replaced.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), RACERS);  // nothing lost
}

TEST(MoveEntry, refusals) {
  TempDir dir;
  write_file(dir / "file.txt", "x");
  fs::create_directories(dir / "Folder" / "sub");
  fs::create_directory(dir / "dest");
  write_file(dir / "dest" / "file.txt", "other");
  fs::create_symlink(dir / "missing", dir / "broken");

  struct Case {
    std::string source;
    std::string dest;
    std::string expected;
  };
  // Covers the source's own folder (with extra slashes), a folder into itself or its subfolder, a
  // name clash, missing sources, a missing destination, and sources with no final name ("/" and a
  // path ending in "..").
  const std::vector<Case> cases = {
      {(dir / "file.txt").string(), dir.str(), "It's already in that location"},
      {(dir / "file.txt").string(), dir.str() + "//", "It's already in that location"},
      {(dir / "Folder").string(), (dir / "Folder").string(), "A folder can't be moved into itself"},
      {(dir / "Folder").string(), (dir / "Folder" / "sub").string() + "/",
       "A folder can't be moved into itself"},
      {(dir / "file.txt").string(), (dir / "dest").string(),
       "An item with the same name already exists in the destination"},
      {(dir / "broken").string(), (dir / "dest").string(), "Source not found"},
      {"", (dir / "dest").string(), "Source not found"},
      {(dir / "file.txt").string(), (dir / "nowhere").string(), "Destination folder not found"},
      {"/", (dir / "dest").string(), "Couldn't get the source name"},
      {(dir / "Folder" / "sub" / "..").string(), (dir / "dest").string(), "Couldn't get the source name"},
  };
  for (const auto& c : cases) {
    const auto moved = move_fs_entry(c.source, c.dest);
    ASSERT_FALSE(moved) << c.source << " -> " << c.dest;
    EXPECT_EQ(moved.error(), c.expected) << c.source << " -> " << c.dest;
  }
  // The refused clash left the destination's file as it was.
  EXPECT_EQ(read_file(dir / "dest" / "file.txt"), "other");
}

TEST(MoveEntry, a_hard_link_of_the_file_in_the_destination_is_another_item_there) {
  TempDir dir;
  write_file(dir / "file.txt", "x");
  fs::create_directory(dir / "dest");
  // The destination's file.txt is another name for the same file.
  fs::create_hard_link(dir / "file.txt", dir / "dest" / "file.txt");
  EXPECT_EQ(move_fs_entry((dir / "file.txt").string(), (dir / "dest").string()).error(),
            "An item with the same name already exists in the destination");
  // Both names remain, so the refusal removed neither.
  EXPECT_EQ(fs::hard_link_count(dir / "file.txt"), 2u);
}

TEST(MoveEntry, a_folder_linked_as_the_destination_is_the_same_folder) {
  TempDir dir;
  write_file(dir / "file.txt", "x");
  // alias points at the source's own folder, so it counts as the same location.
  fs::create_directory_symlink(dir.path(), dir / "alias");
  EXPECT_EQ(move_fs_entry((dir / "file.txt").string(), (dir / "alias").string()).error(),
            "It's already in that location");
}

// What a folder holds, one line an entry: a link as the text it holds, a file
// as its contents.
std::vector<std::string> contents_of(const fs::path& folder) {
  // Checking for a link first keeps dangling links from being read as files.
  std::vector<std::string> lines;
  for (const auto& name : names_in(folder)) {
    const fs::path path = folder / name;
    lines.push_back(fs::is_symlink(path) ? name + " -> " + fs::read_symlink(path).string()
                                         : name + ": " + read_file(path));
  }
  return lines;
}

TEST(LinkedNames, a_name_held_by_a_link_is_an_existing_item_and_nothing_changes) {
  struct Case {
    const char* label;
    bool other_device;  // the destination folder on another file system
    std::function<void(const fs::path& source_dir, const fs::path& dest_dir)> lay_out;
    const char* source;     // inside the source folder
    const char* new_name;   // a rename in place, or null for a move into the destination
    std::string expected;
  };
  // A file in the source folder and, in the destination, a link of the same name pointing nowhere.
  const auto file_and_dangling_link = [](const fs::path& source_dir, const fs::path& dest_dir) {
    write_file(source_dir / "a", "mine");
    fs::create_symlink(dest_dir / "missing", dest_dir / "a");
  };
  const std::vector<Case> cases = {
      {"rename onto a dangling link's name", false,
       [](const fs::path& source_dir, const fs::path&) {
         write_file(source_dir / "a", "mine");
         fs::create_symlink(source_dir / "missing", source_dir / "b");
       },
       "a", "b", "An item with the same name already exists"},
      {"move beside a link to the source", false,
       [](const fs::path& source_dir, const fs::path& dest_dir) {
         write_file(source_dir / "a", "mine");
         fs::create_symlink(source_dir / "a", dest_dir / "a");
       },
       "a", nullptr, "An item with the same name already exists in the destination"},
      {"move a link beside its target", false,
       [](const fs::path& source_dir, const fs::path& dest_dir) {
         write_file(dest_dir / "a", "target");
         fs::create_symlink(dest_dir / "a", source_dir / "a");
       },
       "a", nullptr, "An item with the same name already exists in the destination"},
      {"move onto a dangling link", false, file_and_dangling_link, "a", nullptr,
       "An item with the same name already exists in the destination"},
      {"move across devices onto a dangling link", true, file_and_dangling_link, "a", nullptr,
       "An item with the same name already exists in the destination"},
  };
  // Cases needing a second file system are skipped one by one, so the rest still run.
  bool skipped = false;
  for (const auto& c : cases) {
    TempDir source_dir;
    // The destination is /dev/shm for other_device cases and an ordinary temporary folder
    // otherwise.
    std::optional<TempDir> dest_dir = c.other_device ? other_device_dir() : std::optional<TempDir>(std::in_place);
    if (!dest_dir) {
      skipped = true;
      continue;
    }
    c.lay_out(source_dir.path(), dest_dir->path());
    const auto source_before = contents_of(source_dir.path());
    const auto dest_before = contents_of(dest_dir->path());
    const std::string source = (source_dir / c.source).string();
    // A null new_name selects a move into the destination folder.
    const auto result = c.new_name ? rename_fs_entry(source, c.new_name) : move_fs_entry(source, dest_dir->str());
    // As above, *result is read only when the assertion fails, when result holds a path.
    ASSERT_FALSE(result) << c.label << ": " << *result;
    EXPECT_EQ(result.error(), c.expected) << c.label;
    EXPECT_EQ(contents_of(source_dir.path()), source_before) << c.label;
    EXPECT_EQ(contents_of(dest_dir->path()), dest_before) << c.label;
  }
  // Marks the whole test skipped after the other cases have been checked.
  if (skipped) GTEST_SKIP() << "no second file system for the move across devices";
}

TEST(MoveEntry, across_devices_a_file_is_copied_and_the_source_removed) {
  auto other = other_device_dir();
  if (!other) GTEST_SKIP() << "no second file system";
  TempDir dir;
  write_file(dir / "clip.mp4", "video bytes");
  // An unusual mode, 0604, to see that the copy keeps the permission bits.
  ASSERT_EQ(chmod((dir / "clip.mp4").c_str(), 0604), 0);
  const auto moved = move_fs_entry((dir / "clip.mp4").string(), other->str());
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(*moved, other->str() + "/clip.mp4");
  EXPECT_EQ(read_file(other->path() / "clip.mp4"), "video bytes");
  EXPECT_FALSE(fs::exists(dir / "clip.mp4"));
  struct stat info{};
  ASSERT_EQ(stat((other->path() / "clip.mp4").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0604u);
}

// The tree has an empty folder, a nested file, a link back to the tree itself and links to a
// folder and a file outside it.
TEST(MoveEntry, across_devices_a_folder_tree_moves_whole_and_link_loops_end) {
  auto other = other_device_dir();
  if (!other) GTEST_SKIP() << "no second file system";
  TempDir dir;
  fs::create_directories(dir / "tree" / "empty");
  fs::create_directories(dir / "tree" / "a" / "b");
  write_file(dir / "tree" / "a" / "b" / "deep.txt", "deep");
  write_file(dir / "tree" / "top.txt", "top");
  fs::create_directory_symlink(dir / "tree", dir / "tree" / "a" / "loop");
  TempDir outside;
  write_file(outside / "kept.txt", "outside");
  fs::create_directory_symlink(outside.path(), dir / "tree" / "outside-link");
  fs::create_symlink(outside / "kept.txt", dir / "tree" / "file-link");

  // If links were followed, the loop would recurse and the outside folder would be copied; the
  // checks below expect neither.
  const auto moved = move_fs_entry((dir / "tree").string(), other->str());
  ASSERT_TRUE(moved) << moved.error();
  const auto target = other->path() / "tree";
  EXPECT_TRUE(fs::is_directory(target / "empty"));
  EXPECT_EQ(read_file(target / "a" / "b" / "deep.txt"), "deep");
  EXPECT_EQ(read_file(target / "top.txt"), "top");
  // Links are copied as links: one back into the tree, one to a folder
  // elsewhere and one to a file keep their text.
  EXPECT_TRUE(fs::is_symlink(target / "a" / "loop"));
  EXPECT_EQ(fs::read_symlink(target / "a" / "loop"), dir / "tree");
  EXPECT_TRUE(fs::is_symlink(target / "outside-link"));
  EXPECT_EQ(fs::read_symlink(target / "outside-link"), outside.path());
  EXPECT_TRUE(fs::is_symlink(target / "file-link"));
  EXPECT_EQ(fs::read_symlink(target / "file-link"), outside / "kept.txt");
  // The source tree is gone and the outside folder still holds only its one file.
  EXPECT_FALSE(fs::exists(dir / "tree"));
  EXPECT_EQ(names_in(outside.path()), std::vector<std::string>{"kept.txt"});
  EXPECT_EQ(read_file(outside / "kept.txt"), "outside");
  EXPECT_EQ(names_in(other->path()), std::vector<std::string>{"tree"});
}

TEST(MoveEntry, across_devices_a_link_moves_as_a_link) {
  auto other = other_device_dir();
  if (!other) GTEST_SKIP() << "no second file system";
  TempDir dir;
  TempDir outside;
  write_file(outside / "kept.txt", "outside");
  fs::create_directory_symlink(outside.path(), dir / "shortcut");
  const auto moved = move_fs_entry((dir / "shortcut").string(), other->str());
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_TRUE(fs::is_symlink(other->path() / "shortcut"));
  EXPECT_EQ(fs::read_symlink(other->path() / "shortcut"), outside.path());
  // symlink_status is needed because exists would follow the link to outside, which still exists.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "shortcut")));
  EXPECT_EQ(read_file(outside / "kept.txt"), "outside");
}

TEST(MoveEntry, across_devices_a_killed_move_leaves_no_partial_target_and_a_retry_succeeds) {
  auto other = other_device_dir();
  if (!other) GTEST_SKIP() << "no second file system";
  TempDir dir;
  // 256 KiB, so the 64 KiB file-size limit cuts each copy off partway.
  const std::string video(256 * 1024, 'v');
  write_file(dir / "clip.mp4", video);
  fs::create_directories(dir / "album" / "inner");
  write_file(dir / "album" / "inner" / "photo.jpg", std::string(256 * 1024, 'p'));
  // Each move is killed by the file-size signal part of the way through its copy.
  for (const char* name : {"clip.mp4", "album"}) {
    EXPECT_TRUE(testing::killed_past_file_size(
        64 * 1024, [&] { (void)move_fs_entry((dir / name).string(), other->str()); }))
        << name;
    EXPECT_FALSE(fs::exists(other->path() / name)) << name;
  }
  // Each killed move leaves one entry under a name other than its target, so two in all.
  EXPECT_EQ(names_in(other->path()).size(), 2u);  // what the two killed moves left

  for (const char* name : {"clip.mp4", "album"}) {
    const auto moved = move_fs_entry((dir / name).string(), other->str());
    ASSERT_TRUE(moved) << moved.error();
  }
  EXPECT_TRUE(read_file(other->path() / "clip.mp4") == video);
  EXPECT_EQ(read_file(other->path() / "album" / "inner" / "photo.jpg").size(), 256u * 1024);
  // After the retries only the two final names remain, so the leftovers no longer appear, and the
  // source folder is empty.
  EXPECT_EQ(names_in(other->path()), (std::vector<std::string>{"album", "clip.mp4"}));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
}

TEST(MoveEntry, across_devices_a_file_appearing_at_the_target_is_not_replaced) {
  auto other = other_device_dir();
  if (!other) GTEST_SKIP() << "no second file system";
  TempDir dir;
  write_file(dir / "a.txt", "mine");
  write_file(other->path() / "a.txt", "theirs");
  // Calls the fallback directly onto an existing target on the other device, so the refusal comes
  // from the copy itself.
  const auto moved = move_entry_with_fallback((dir / "a.txt").string(), other->str() + "/a.txt");
  ASSERT_FALSE(moved);
  EXPECT_TRUE(moved.error().starts_with("Couldn't copy the file: File exists")) << moved.error();
  EXPECT_EQ(read_file(other->path() / "a.txt"), "theirs");
  EXPECT_EQ(read_file(dir / "a.txt"), "mine");
}

TEST(MoveEntry, across_devices_a_fifo_stops_the_move_and_the_source_stays) {
  auto other = other_device_dir();
  if (!other) GTEST_SKIP() << "no second file system";
  TempDir dir;
  fs::create_directory(dir / "tree");
  write_file(dir / "tree" / "a.txt", "a");
  // A named pipe in the tree cannot be copied like a regular file.
  ASSERT_EQ(mkfifo((dir / "tree" / "pipe").c_str(), 0600), 0);
  const auto moved = move_fs_entry((dir / "tree").string(), other->str());
  ASSERT_FALSE(moved);
  EXPECT_TRUE(moved.error().starts_with("Couldn't copy the file: ")) << moved.error();
  // The failed move leaves the source tree's regular file in place.
  EXPECT_EQ(read_file(dir / "tree" / "a.txt"), "a");
}

TEST(DeleteEntry, deletes_files_and_trees_but_never_through_links) {
  TempDir dir;
  TempDir other;
  write_file(other / "precious.txt", "keep");
  fs::create_directories(dir / "tree" / "sub");
  write_file(dir / "tree" / "sub" / "f.txt", "x");
  // A link inside the tree to a folder outside it.
  fs::create_directory_symlink(other.path(), dir / "tree" / "link");
  fs::create_directory_symlink(other.path(), dir / "top-link");
  write_file(dir / "readonly.txt", "x");
  ASSERT_EQ(chmod((dir / "readonly.txt").c_str(), 0444), 0);

  // Deleting the tree removes its link without following it into other.
  EXPECT_TRUE(delete_fs_entry((dir / "tree").string()));
  EXPECT_FALSE(fs::exists(dir / "tree"));
  // A link at the top is removed itself; symlink_status checks the link, not its target.
  EXPECT_TRUE(delete_fs_entry((dir / "top-link").string()));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "top-link")));
  EXPECT_EQ(read_file(other / "precious.txt"), "keep");
  // A read-only file is still deleted.
  EXPECT_TRUE(delete_fs_entry((dir / "readonly.txt").string()));
  EXPECT_FALSE(fs::exists(dir / "readonly.txt"));

  fs::create_symlink(dir / "missing", dir / "broken");
  // A dangling link is reported as missing, so deletion checks the source through its link.
  EXPECT_EQ(delete_fs_entry((dir / "broken").string()).error(), "Item not found");
  EXPECT_EQ(delete_fs_entry("").error(), "Item not found");
}

}  // namespace
}  // namespace ardevo
