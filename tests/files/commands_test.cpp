// The room's commands reached through the command table.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "core/call_harness.h"
#include "files/files.h"
#include "test_support.h"

namespace ardevo {
namespace {

using testing::CallHarness;
using testing::TempDir;
using testing::write_file;

class FilesCommands : public ::testing::Test {
 protected:
  // Registering the files commands in the harness registry is what lets call_json reach them by
  // name.
  FilesCommands() { register_files_commands(harness.registry); }
  CallHarness harness;
};

// Checks that there is an answer and that it is JSON before parsing; the kind check prints the
// text, so an error answer shows its message.
nlohmann::json json_of(const std::optional<Answer>& answer) {
  EXPECT_TRUE(answer);
  EXPECT_EQ(answer->kind, Answer::Kind::json) << answer->text;
  return nlohmann::json::parse(answer->text);
}

TEST_F(FilesCommands, listing_grants_the_folder_after_success_only) {
  TempDir dir;
  write_file(dir / "a.mp4", "x");
  // showHidden is sent as JSON null, and the listing still succeeds.
  const auto listing = json_of(harness.call_json(
      "list_browser_dir", nlohmann::json{{"path", dir.str()}, {"showHidden", nullptr}}.dump()));
  EXPECT_EQ(listing["entries"][0]["name"], "a.mp4");
  // A successful listing adds exactly that folder to the shell's allowed directories.
  EXPECT_EQ(harness.shell.allowed_directories(), std::vector<std::filesystem::path>{dir.path()});

  const auto missing = harness.call_json("list_browser_dir", nlohmann::json{{"path", dir.str() + "/x"}}.dump());
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->kind, Answer::Kind::error);
  EXPECT_EQ(missing->text, "Folder not found");
  // A listing that fails for a missing folder adds nothing, leaving one entry.
  EXPECT_EQ(harness.shell.allowed_directories().size(), 1u);
}

TEST_F(FilesCommands, text_round_trip_through_the_table) {
  TempDir dir;
  const auto path = (dir / "memo.txt").string();
  // The file starts with a UTF-8 byte order mark and uses CRLF. Reading answers LF text and names
  // both, and writing with the same names restores the mark and the CRLF.
  write_file(path, "\xEF\xBB\xBF" "a\r\nb");
  const auto read = json_of(harness.call_json("read_text_file", nlohmann::json{{"path", path}}.dump()));
  EXPECT_EQ(read, (nlohmann::json{{"text", "a\nb"}, {"encoding", "utf-8-bom"}, {"newline", "crlf"}}));
  const auto written = harness.call_json(
      "write_text_file",
      nlohmann::json{{"path", path}, {"contents", "c\nd"}, {"encoding", "utf-8-bom"}, {"newline", "crlf"}}.dump());
  // A successful write answers JSON null rather than a value.
  EXPECT_TRUE(json_of(written).is_null());
  EXPECT_EQ(testing::read_file(path), "\xEF\xBB\xBF" "c\r\nd");
}

TEST_F(FilesCommands, entry_operations_answer_paths_and_null) {
  TempDir dir;
  const auto created = json_of(harness.call_json(
      "create_fs_dir", nlohmann::json{{"parent", dir.str()}, {"name", " box "}}.dump()));
  // The name is trimmed, so " box " creates box, and the answer is the full new path.
  EXPECT_EQ(created, dir.str() + "/box");
  const auto renamed = json_of(harness.call_json(
      "rename_fs_entry", nlohmann::json{{"source", dir.str() + "/box"}, {"newName", "crate"}}.dump()));
  // Renaming answers the new path built from the same parent.
  EXPECT_EQ(renamed, dir.str() + "/crate");
  EXPECT_TRUE(json_of(harness.call_json("delete_fs_entry",
                                        nlohmann::json{{"source", dir.str() + "/crate"}}.dump()))
                  .is_null());
  const auto size = json_of(harness.call_json("get_dir_total_size", nlohmann::json{{"path", dir.str()}}.dump()));
  // The folder is empty after the delete, so its total size is 0.
  EXPECT_EQ(size, 0);
}

TEST_F(FilesCommands, cursor_png_is_a_list_of_byte_values) {
  TempDir dir;
  const std::vector<std::uint8_t> cur = {0, 0, 2, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 22, 0, 0, 0,
                                         0x89, 'P', 'N', 'G'};
  write_file(dir / "a.cur", cur);
  const auto png = json_of(harness.call_json("read_cursor_png", nlohmann::json{{"path", (dir / "a.cur").string()}}.dump()));
  // The answer is the image bytes from the cursor file as a JSON array of numbers, not as a
  // string.
  EXPECT_EQ(png, (nlohmann::json{0x89, 'P', 'N', 'G'}));
}

TEST_F(FilesCommands, places_answer_six_favourites_and_the_platform) {
  const auto places = json_of(harness.call_json("list_browser_places", "{}"));
  // The platform is linux, and the first and sixth places are desktop and videos.
  EXPECT_EQ(places["platform"], "linux");
  ASSERT_GE(places["places"].size(), 6u);
  EXPECT_EQ(places["places"][0]["id"], "desktop");
  EXPECT_EQ(places["places"][5]["id"], "videos");
}

TEST_F(FilesCommands, picker_cancel_answers_null) {
  // With no pick answer set, the picker counts as cancelled, and the command answers JSON null
  // rather than an error.
  harness.shell.set_pick_answer(std::nullopt);
  EXPECT_TRUE(json_of(harness.call_json("pick_media_file", "{}")).is_null());
}

// The dialog is modal to the window whose page asked, never to the main
// window in its place.
TEST_F(FilesCommands, picker_belongs_to_the_calling_window) {
  harness.shell.set_pick_answer(std::filesystem::path("/home/u/clip.mp4"));
  for (const char* window : {"main", "player-2", "live-translate"}) {
    SCOPED_TRACE(window);
    // The calling window is given by name in both fields, and the last recorded dialog must have
    // it as owner.
    const auto answer = harness.call("pick_media_file", JsonBody{"{}"}, {}, {window, window});
    EXPECT_EQ(json_of(answer), "/home/u/clip.mp4");
    ASSERT_FALSE(harness.shell.dialogs().empty());
    EXPECT_EQ(harness.shell.dialogs().back().owner_window, window);
  }
}

}  // namespace
}  // namespace ardevo
