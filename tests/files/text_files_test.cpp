/*
 * Tests reading, decoding, encoding and saving text files. read_text_file detects the encoding and
 * the line break kind and returns the text with LF line breaks. write_text_with_encoding and
 * encode_text_for_save turn that text back into the same bytes, refuse characters or sizes they
 * can't store, and leave the file unchanged when they fail. The limit TEXT_FILE_LIMIT applies to
 * both the bytes read and the bytes encoded, and fixtures are built with iconv.
 */
#include "files/text_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "files/files.h"
#include "files/text_encoding.h"
#include "test_support.h"

namespace ardevo {
namespace {

using testing::iconv_convert;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Mixes full-width, half-width and symbol characters that CP932 can hold, so every encoding below
// can round-trip it.
const std::string JAPANESE = "日本語のテキスト、半角ｶﾅ、①と～";

struct EncodingCase {
  std::string label;
  std::string bytes;
  std::string expected_encoding;
  std::string expected_newline;
  std::string expected_text;
};

TEST(TextFiles, reads_every_encoding_and_line_break_kind) {
  const std::string lines_crlf = "one\r\n" + JAPANESE + "\r\nthree";
  const std::string lines_lf = "one\n" + JAPANESE + "\nthree";
  // A lone CR is reported as crlf and read as "\n". EF BB without the third mark byte falls back
  // to CP932. An odd final UTF-16 byte is dropped and a lone surrogate becomes U+FFFD.
  const std::vector<EncodingCase> cases = {
      {"empty", "", "utf-8", "lf", ""},
      {"utf-8", lines_lf, "utf-8", "lf", lines_lf},
      {"utf-8 crlf", lines_crlf, "utf-8", "crlf", lines_lf},
      {"utf-8 lone cr", "a\rb", "utf-8", "crlf", "a\nb"},
      {"utf-8 bom", "\xEF\xBB\xBF" + lines_crlf, "utf-8-bom", "crlf", lines_lf},
      {"utf-16le", "\xFF\xFE" + iconv_convert(lines_crlf, "UTF-8", "UTF-16LE"), "utf-16le", "crlf", lines_lf},
      {"utf-16be", "\xFE\xFF" + iconv_convert(lines_lf, "UTF-8", "UTF-16BE"), "utf-16be", "lf", lines_lf},
      {"cp932", iconv_convert(lines_crlf, "UTF-8", "CP932"), "cp932", "crlf", lines_lf},
      {"bare FF FE", "\xFF\xFE", "utf-16le", "lf", ""},
      {"EF BB only", "\xEF\xBB", "cp932", "lf", "\uFFFD\uFF7B"},  // no pair; BB alone is ｻ
      // U+0D0A is one UTF-16 character whose bytes are 0D 0A: no line break.
      {"utf-16 0x0D byte", "\xFF\xFE\x0A\x0D", "utf-16le", "lf", "\u0D0A"},
      {"utf-16 odd byte", std::string("\xFF\xFE" "a\0b", 5), "utf-16le", "lf", "a"},
      {"utf-16 lone surrogate", std::string("\xFF\xFE\x00\xD8" "a\0", 6), "utf-16le", "lf", "\uFFFDa"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    // The same file is overwritten for each case, so each read sees only that case's bytes.
    const auto path = dir / "sample.txt";
    write_file(path, c.bytes);
    const auto content = read_text_file(path.string());
    ASSERT_TRUE(content) << c.label << ": " << content.error();
    EXPECT_EQ(content->encoding, c.expected_encoding) << c.label;
    EXPECT_EQ(content->newline, c.expected_newline) << c.label;
    EXPECT_EQ(content->text, c.expected_text) << c.label;
  }
}

// Only regular files with a non-empty name and a .txt extension qualify, with the extension's case
// ignored. Everything else gets the same "not found" message.
TEST(TextFiles, only_existing_txt_files_qualify) {
  TempDir dir;
  write_file(dir / "NOTES.TXT", "x");
  write_file(dir / ".txt", "x");
  write_file(dir / "notes.text", "x");
  write_file(dir / "notes.txt.bak", "x");
  std::filesystem::create_directory(dir / "folder.txt");
  EXPECT_TRUE(read_text_file((dir / "NOTES.TXT").string()));
  for (const char* name : {".txt", "notes.text", "notes.txt.bak", "folder.txt", "absent.txt"}) {
    const auto content = read_text_file((dir / name).string());
    ASSERT_FALSE(content) << name;
    EXPECT_EQ(content.error(), "Text file not found") << name;
  }
}

TEST(TextFiles, eight_mebibytes_is_the_largest_file_read) {
  TempDir dir;
  // The limit is inclusive: exactly TEXT_FILE_LIMIT bytes are read, and one more byte is refused.
  write_file(dir / "limit.txt", std::string(TEXT_FILE_LIMIT, 'a'));
  write_file(dir / "over.txt", std::string(TEXT_FILE_LIMIT + 1, 'a'));
  EXPECT_TRUE(read_text_file((dir / "limit.txt").string()));
  const auto over = read_text_file((dir / "over.txt").string());
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "Text file is too large");
}

TEST(TextFiles, saving_unchanged_text_reproduces_the_bytes) {
  const std::string text = "one\r\n" + JAPANESE + "\r\n";
  const std::vector<std::string> originals = {
      iconv_convert(text, "UTF-8", "CP932"),
      "\xEF\xBB\xBF" + text,
      "\xFF\xFE" + iconv_convert(text, "UTF-8", "UTF-16LE"),
      "\xFE\xFF" + iconv_convert("one\n" + JAPANESE + "\n", "UTF-8", "UTF-16BE"),
      "plain\nlf\n",
  };
  TempDir dir;
  // Passing back the encoding and line break kind that were read must reproduce the original
  // bytes, byte-order marks included.
  for (const auto& original : originals) {
    const auto path = (dir / "round.txt").string();
    write_file(path, original);
    const auto content = read_text_file(path);
    ASSERT_TRUE(content);
    ASSERT_TRUE(write_text_with_encoding(path, content->text, content->encoding, content->newline));
    EXPECT_EQ(read_file(path), original) << content->encoding;
  }
}

TEST(TextFiles, cp932_refuses_characters_it_cannot_hold_and_keeps_the_file) {
  TempDir dir;
  const auto path = (dir / "sjis.txt").string();
  const std::string original = iconv_convert("元の文\r\n", "UTF-8", "CP932");
  write_file(path, original);
  // An emoji has no form at all; U+301C WAVE DASH is only approximated by
  // the converter (code page 932 stores U+FF5E there).
  for (const std::string& text : std::vector<std::string>{"絵文字😀", "波\u301Cダッシュ", "\u00E9"}) {
    // Each failed save must leave the original bytes on disk.
    const auto saved = write_text_with_encoding(path, text, "cp932", "crlf");
    ASSERT_FALSE(saved) << text;
    EXPECT_EQ(saved.error(), "This text can't be saved in the original encoding");
    EXPECT_EQ(read_file(path), original);
  }
}

TEST(TextFiles, newline_kinds_on_save) {
  // With crlf, a lone "\n" becomes "\r\n" and a lone "\r" is kept. With lf, "\r\n" becomes "\n"
  // and a lone "\r" is dropped. An unknown line break kind leaves the text as it is.
  EXPECT_EQ(*encode_text_for_save("a\r\nb\nc\rd", "utf-8", "crlf"), "a\r\nb\r\nc\rd");
  EXPECT_EQ(*encode_text_for_save("a\r\nb\nc\rd", "utf-8", "lf"), "a\nb\ncd");
  EXPECT_EQ(*encode_text_for_save("a\nb", "latin1", "anything"), "a\nb");
  EXPECT_EQ(*encode_text_for_save("", "cp932", "lf"), "");
  // UTF-16BE output starts with its mark, and U+1F600 is written as a surrogate pair.
  EXPECT_EQ(*encode_text_for_save("\U0001F600", "utf-16be", "lf"), std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6));
}

TEST(TextFiles, save_is_refused_above_eight_mebibytes_after_encoding) {
  // 4 MiB of ASCII is 8 MiB + 2 bytes as UTF-16 with its mark.
  const std::string text(TEXT_FILE_LIMIT / 2, 'a');
  EXPECT_EQ(encode_text_for_save(text, "utf-16le", "lf").error(), "Text file is too large");
  // Dropping one character removes 2 bytes, which leaves exactly the limit. UTF-8 with no mark
  // fits at exactly the limit, but LIMIT - 2 characters plus the 3-byte UTF-8 mark is one byte
  // over.
  EXPECT_TRUE(encode_text_for_save(text.substr(1), "utf-16le", "lf"));
  EXPECT_TRUE(encode_text_for_save(std::string(TEXT_FILE_LIMIT, 'a'), "utf-8", "lf"));
  EXPECT_FALSE(encode_text_for_save(std::string(TEXT_FILE_LIMIT - 2, 'a'), "utf-8-bom", "lf"));
}

TEST(TextFiles, save_never_creates_a_file_and_keeps_the_mode) {
  TempDir dir;
  // Saving to a missing path fails and creates nothing.
  const auto missing = write_text_with_encoding((dir / "missing.txt").string(), "x", "utf-8", "lf");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Text file not found");
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.txt"));

  const auto path = dir / "kept.txt";
  write_file(path, "old");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(write_text_with_encoding(path.string(), "new", "utf-8", "lf"));
  EXPECT_EQ(read_file(path), "new");
  // The file keeps its 0640 permission bits, and the folder holds only this one file afterwards.
  struct stat info{};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(TextFiles, a_name_at_the_length_limit_can_be_saved) {
  TempDir dir;
  const auto path = dir / (std::string(251, 'n') + ".txt");  // 255 bytes
  write_file(path, "old");
  ASSERT_TRUE(write_text_with_encoding(path.string(), "new", "utf-8", "lf"));
  EXPECT_EQ(read_file(path), "new");
}

TEST(TextFiles, saving_through_a_link_keeps_the_link) {
  TempDir dir;
  write_file(dir / "real.txt", "old");
  std::filesystem::create_symlink(dir / "real.txt", dir / "link.txt");
  // The link stays a link, and the new bytes reach its target.
  ASSERT_TRUE(write_text_with_encoding((dir / "link.txt").string(), "new", "utf-8", "lf"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.txt"));
  EXPECT_EQ(read_file(dir / "real.txt"), "new");
}

TEST(TextDecoding, decode_text_bytes_follows_the_marks_then_utf8_then_cp932) {
  // A UTF-8 mark decides the encoding even when the bytes after it are invalid, which then become
  // U+FFFD. Bytes without a mark that are valid CP932 but not UTF-8 decode as CP932.
  EXPECT_EQ(decode_text_bytes(testing::bytes_of("\xEF\xBB\xBF" "a\xFF")), "a\uFFFD");
  EXPECT_EQ(decode_text_bytes(testing::bytes_of(iconv_convert(JAPANESE, "UTF-8", "CP932"))), JAPANESE);
  EXPECT_EQ(decode_text_bytes(testing::bytes_of("plain")), "plain");
  // A lead byte at the very end has no partner.
  EXPECT_EQ(decode_text_bytes(testing::bytes_of("a\x82")), "a\uFFFD");
}

TEST(TextDecoding, cp932_decoding_of_eight_mebibytes_finishes) {
  const std::string unit = iconv_convert("日本語テキスト", "UTF-8", "CP932");
  std::string big;
  while (big.size() + unit.size() <= TEXT_FILE_LIMIT) big += unit;
  const auto text = decode_cp932(testing::bytes_of(big));
  ASSERT_TRUE(text);
  // Each unit decodes to the full UTF-8 string, so the expected size is the number of units times
  // that string's length.
  EXPECT_EQ(text->size(), big.size() / unit.size() * std::string("日本語テキスト").size());
}

}  // namespace
}  // namespace ardevo
