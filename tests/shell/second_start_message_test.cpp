/*
 * Tests the one-line message a second start sends to the running instance. format_second_start
 * encodes the arguments and the working folder, and parse_second_start takes that line without its
 * trailing newline and either gives them back or refuses it.
 */
#include "shell/gtk/second_start_message.h"

#include <gtest/gtest.h>

namespace ardevo::gtk {
namespace {

TEST(SecondStartMessage, is_one_line_that_reads_back_as_sent) {
  // The argument holding a newline checks that the encoding escapes it, so the trailing newline
  // stays the only one in the line.
  const std::vector<std::string> args = {"/usr/bin/ardevo", "/home/me/lesson 1.mp4",
                                         "\xE5\x8B\x95\xE7\x94\xBB.mp4", "line\nbreak"};
  const std::string line = format_second_start(args, "/home/me");
  ASSERT_TRUE(line.ends_with('\n'));
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  const auto start = parse_second_start(std::string_view(line).substr(0, line.size() - 1));
  ASSERT_TRUE(start);
  EXPECT_EQ(start->args, args);
  EXPECT_EQ(start->working_directory, "/home/me");
}

TEST(SecondStartMessage, bytes_that_are_not_utf8_become_replacement_characters) {
  const std::string line = format_second_start({"ardevo", "bad\xFF\xFEname.mp4"}, "/tmp/\xC3");
  const auto start = parse_second_start(std::string_view(line).substr(0, line.size() - 1));
  ASSERT_TRUE(start);
  // Each invalid byte becomes one U+FFFD replacement character, encoded as EF BF BD.
  EXPECT_EQ(start->args[1], "bad\xEF\xBF\xBD\xEF\xBF\xBDname.mp4");
  EXPECT_EQ(start->working_directory, "/tmp/\xEF\xBF\xBD");
}

TEST(SecondStartMessage, malformed_lines_are_refused) {
  // Refused: text that is not an object, an args that is not an array of strings, a missing field,
  // and a cwd that is not a string.
  for (const char* line : {"", "ok", "[]", R"({"args":"x","cwd":"/"})", R"({"args":[1],"cwd":"/"})",
                           R"({"args":[]})", R"({"cwd":"/"})", R"({"args":[],"cwd":3})"}) {
    EXPECT_FALSE(parse_second_start(line)) << line;
  }
}

}  // namespace
}  // namespace ardevo::gtk
