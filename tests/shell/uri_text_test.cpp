/*
 * Checks percent_encode_component and percent_decode, and any_case_pattern from the dialogs, which
 * turns a file extension into a glob that matches it in any letter case.
 */
#include "shell/gtk/uri_text.h"

#include <gtest/gtest.h>

#include "shell/gtk/dialogs.h"

namespace ardevo::gtk {
namespace {

TEST(UriText, encoding_a_component_round_trips_every_byte) {
  std::string all;
  // Bytes 1 to 255 cover every value but NUL, so the round trip shows each one survives; the two
  // finds check that slashes and spaces are escaped.
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  const std::string encoded = percent_encode_component(all);
  EXPECT_EQ(encoded.find('/'), std::string::npos);
  EXPECT_EQ(encoded.find(' '), std::string::npos);
  EXPECT_EQ(percent_decode(encoded), all);
  EXPECT_EQ(percent_encode_component("/a b/c.mp4"), "%2Fa%20b%2Fc.mp4");
}

TEST(UriText, malformed_escapes_are_refused) {
  // A percent sign needs exactly two hex digits after it; a cut-short or non-hex escape makes the
  // whole decode fail.
  EXPECT_EQ(percent_decode("%"), std::nullopt);
  EXPECT_EQ(percent_decode("ab%4"), std::nullopt);
  EXPECT_EQ(percent_decode("%G0"), std::nullopt);
  EXPECT_EQ(percent_decode("%41%42"), "AB");
}

TEST(FileDialogFilters, extensions_match_in_any_letter_case) {
  EXPECT_EQ(any_case_pattern("mp4"), "*.[mM][pP]4");
  EXPECT_EQ(any_case_pattern("JPEG"), "*.[jJ][pP][eE][gG]");
  // Letters become lower and upper pairs in brackets and digits stay as they are; other characters
  // such as * are bracketed so the glob takes them literally.
  EXPECT_EQ(any_case_pattern("a*"), "*.[aA][*]");
}

}  // namespace
}  // namespace ardevo::gtk
