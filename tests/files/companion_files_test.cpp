/*
 * Checks the companion text helpers. Reading and writing .srt and .txt sidecars converts encodings
 * and line endings and enforces a size limit. CSV files are written with a byte order mark and
 * CRLF. Text files are opened as file URIs through a RecordingShell, which records each request or
 * fails with a set message. Temporary text goes into an owner-only ardevo folder under a given
 * root, under a cleaned name; unsafe or missing extensions and symbolic links are refused, nothing
 * is opened for them, and nothing is written through a link.
 */
#include "files/companion_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "fakes/recording_shell.h"
#include "files/text_encoding.h"
#include "test_support.h"

namespace ardevo {
namespace {

using testing::iconv_convert;
using testing::read_file;
using testing::RecordingShell;
using testing::TempDir;
using testing::write_file;

TEST(Sidecars, a_missing_companion_is_not_found_rather_than_an_error) {
  TempDir dir;
  write_file(dir / "lesson.mp3", "x");
  // A directory with a companion's name is treated the same as a missing file.
  std::filesystem::create_directory(dir / "folder.srt");
  for (const char* name : {"lesson.srt", "folder.srt"}) {
    // Both give success with found false and empty text, not an error.
    const auto read = read_sidecar_text((dir / name).string());
    ASSERT_TRUE(read) << name;
    EXPECT_FALSE(read->found);
    EXPECT_EQ(read->text, "");
  }
}

TEST(Sidecars, utf16_crlf_reads_as_lf_and_writes_back_as_plain_utf8) {
  TempDir dir;
  const auto path = (dir / "movie.ja.srt").string();
  // The file is a UTF-16LE byte order mark followed by UTF-16LE text with CRLF endings.
  write_file(path, "\xFF\xFE" + iconv_convert("1\r\n字幕\r\n", "UTF-8", "UTF-16LE"));
  const auto read = read_sidecar_text(path);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->found);
  // Read back, the text is UTF-8 with LF endings.
  EXPECT_EQ(read->text, "1\n字幕\n");
  // Writing does not keep the original encoding: CRLF and a lone CR both become LF, and the text
  // is saved as UTF-8 without a mark.
  ASSERT_TRUE(write_sidecar_text(path, "1\r\n字幕\r\nend\r"));
  EXPECT_EQ(read_file(path), "1\n字幕\nend\n");
}

TEST(Sidecars, only_srt_and_txt_paths_are_companions) {
  EXPECT_TRUE(is_sidecar_text_path("/a/movie.ja.srt"));
  EXPECT_TRUE(is_sidecar_text_path("/a/memo.TXT"));
  // A name made only of the extension does not count as a companion.
  EXPECT_FALSE(is_sidecar_text_path("/a/.srt"));
  EXPECT_FALSE(is_sidecar_text_path("/a/notes.md"));
  // Paths that are not companions get the generic read and save messages.
  EXPECT_EQ(read_sidecar_text("/a/notes.md").error(), "Couldn't read the text file");
  EXPECT_EQ(write_sidecar_text("/a/notes.md", "x").error(), "Couldn't save the text file");
}

TEST(Sidecars, writing_into_a_missing_folder_creates_nothing) {
  TempDir dir;
  // The parent folder gone does not exist, so the write fails without creating it.
  const auto saved = write_sidecar_text((dir / "gone" / "a.srt").string(), "x");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "The destination folder does not exist");
  EXPECT_FALSE(std::filesystem::exists(dir / "gone"));
}

TEST(Sidecars, size_limit_applies_to_reading_and_writing) {
  TempDir dir;
  // One byte over TEXT_FILE_LIMIT fails both ways, while exactly TEXT_FILE_LIMIT bytes are
  // written, so the limit includes its own value.
  write_file(dir / "big.srt", std::string(TEXT_FILE_LIMIT + 1, 'a'));
  EXPECT_EQ(read_sidecar_text((dir / "big.srt").string()).error(), "Text file is too large");
  EXPECT_EQ(write_sidecar_text((dir / "new.srt").string(), std::string(TEXT_FILE_LIMIT + 1, 'a')).error(),
            "Text file is too large");
  EXPECT_TRUE(write_sidecar_text((dir / "new.srt").string(), std::string(TEXT_FILE_LIMIT, 'a')));
}

TEST(CsvFiles, written_with_mark_and_crlf) {
  TempDir dir;
  // The uppercase .CSV extension is accepted. LF becomes CRLF, an existing CRLF is not doubled,
  // and a byte order mark is put in front.
  ASSERT_TRUE(write_csv_file((dir / "log.CSV").string(), "a,b\nc,d\r\n"));
  EXPECT_EQ(read_file(dir / "log.CSV"), "\xEF\xBB\xBF" "a,b\r\nc,d\r\n");
  // A name without .csv is refused, and no file is created.
  const auto refused = write_csv_file((dir / "log.txt").string(), "x");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Save it as a CSV file");
  EXPECT_FALSE(std::filesystem::exists(dir / "log.txt"));
  const auto no_folder = write_csv_file((dir / "missing" / "log.csv").string(), "x");
  ASSERT_FALSE(no_folder);
  // A missing folder fails with the save message followed by the system's reason.
  EXPECT_TRUE(no_folder.error().starts_with("Couldn't save the file: ")) << no_folder.error();
}

TEST(OpenTextFile, hands_an_existing_txt_file_to_the_system_as_a_file_uri) {
  TempDir dir;
  write_file(dir / "my notes.txt", "x");
  RecordingShell shell;
  ASSERT_TRUE(open_text_file(shell, (dir / "my notes.txt").string()));
  ASSERT_EQ(shell.opened().size(), 1u);
  // The space in the name is percent-encoded as %20 in the file URI.
  EXPECT_EQ(shell.opened()[0], "file://" + dir.str() + "/my%20notes.txt");
  // A missing file is reported before anything is handed to the shell.
  EXPECT_EQ(open_text_file(shell, (dir / "absent.txt").string()).error(), "Text file not found");

  shell.fail_open_with_system("no handler");
  // Once the shell is set to fail, its text follows the fixed open prefix.
  EXPECT_EQ(open_text_file(shell, (dir / "my notes.txt").string()).error(),
            "Couldn't open the file: no handler");
}

TEST(TemporaryText, names_are_cleaned_and_default_to_note_txt) {
  // Slash, colon and question mark each become an underscore, and a blank name falls back to
  // note.txt.
  EXPECT_EQ(temporary_file_name("a/b:c?.ics"), "a_b_c_.ics");
  EXPECT_EQ(temporary_file_name("   "), "note.txt");
  // The leading ideographic space and the trailing space are trimmed just like ASCII spaces.
  EXPECT_EQ(temporary_file_name("\u3000plan.csv "), "plan.csv");
  EXPECT_EQ(temporary_file_name("x<y>|\"*\\.txt"), "x_y_____.txt");
}

TEST(TemporaryText, writes_into_a_private_folder_and_opens_it) {
  TempDir root;
  RecordingShell shell;
  ASSERT_TRUE(open_temp_text_file(shell, root.path(), "BEGIN:VCALENDAR\r\n", "a/b:c?.ics"));
  // The file lands in root/ardevo under the cleaned name.
  const auto written = root / "ardevo" / "a_b_c_.ics";
  EXPECT_EQ(read_file(written), "BEGIN:VCALENDAR\r\n");
  struct stat info{};
  ASSERT_EQ(stat((root / "ardevo").c_str(), &info), 0);
  // The folder is made with mode 0700, so only the owner can enter it.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(shell.opened().size(), 1u);
  EXPECT_EQ(shell.opened()[0], "file://" + written.string());
  // A second write of the same name replaces the first.
  ASSERT_TRUE(open_temp_text_file(shell, root.path(), "v2", "a/b:c?.ics"));
  EXPECT_EQ(read_file(written), "v2");
}

TEST(TemporaryText, a_file_no_program_opens_fails_with_the_openers_text_and_stays_written) {
  TempDir root;
  RecordingShell shell;
  shell.fail_open_with_system("no handler");
  const auto failed = open_temp_text_file(shell, root.path(), "BEGIN:VCALENDAR\r\n", "study.ics");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Couldn't open the file: no handler");
  // The file stays on disk even though opening failed.
  EXPECT_EQ(read_file(root / "ardevo" / "study.ics"), "BEGIN:VCALENDAR\r\n");
}

TEST(TemporaryText, refuses_kinds_a_desktop_could_run_and_links) {
  TempDir root;
  RecordingShell shell;
  // Launcher, script and web-page extensions, and a name with no extension, are refused with the
  // open message.
  for (const char* name : {"run.desktop", "script.sh", "page.html", "noextension"}) {
    const auto refused = open_temp_text_file(shell, root.path(), "x", name);
    ASSERT_FALSE(refused) << name;
    EXPECT_TRUE(refused.error().starts_with("Couldn't open the file: ")) << refused.error();
  }
  // None of the refused names reached the shell.
  EXPECT_TRUE(shell.opened().empty());

  TempDir elsewhere;
  std::filesystem::create_directory(root / "ardevo");
  // The folder is prepared with owner-only permissions so the check below reaches the file step
  // rather than failing on the folder.
  std::filesystem::permissions(root / "ardevo", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  // An empty name becomes note.txt, and a link already at that name must make the write fail
  // instead of following it.
  std::filesystem::create_symlink(elsewhere / "target.txt", root / "ardevo" / "note.txt");
  const auto through_link = open_temp_text_file(shell, root.path(), "x", "");
  ASSERT_FALSE(through_link);
  EXPECT_TRUE(through_link.error().starts_with("Couldn't write the temporary file: "));
  // The link target was never created, so nothing was written through the link.
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "target.txt"));

  std::filesystem::remove_all(root / "ardevo");
  std::filesystem::create_directory(elsewhere / "shared");
  // When ardevo itself is a link to another directory, preparing the folder fails.
  std::filesystem::create_directory_symlink(elsewhere / "shared", root / "ardevo");
  EXPECT_TRUE(open_temp_text_file(shell, root.path(), "x", "n.txt").error().starts_with(
      "Couldn't create a temporary folder: "));
}

}  // namespace
}  // namespace ardevo
