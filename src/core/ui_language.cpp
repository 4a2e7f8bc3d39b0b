/*
 * Reads the user's ordered UI language names from GLib, without the "C" and "POSIX" locales, and
 * decides English or Japanese from the first usable name alone.
 */
#include "core/ui_language.h"

#include <glib.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace ardevo {
namespace {

bool is_well_formed_utf8(const std::string& text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

std::string lower_case(const std::string& text) {
  std::string lowered;
  icu::UnicodeString::fromUTF8(text).toLower().toUTF8String(lowered);
  return lowered;
}

}  // namespace

std::vector<std::string> preferred_ui_languages() {
  std::vector<std::string> names;
  for (const gchar* const* name = g_get_language_names(); name && *name; ++name) {
    std::string value(*name);
    if (value != "C" && value != "POSIX") names.push_back(std::move(value));
  }
  return names;
}

bool english_for_languages(std::span<const std::string> names) {
  for (const auto& name : names) {
    if (name.empty() || !is_well_formed_utf8(name)) continue;
    // Only the first usable name decides: for ["", "ja_JP.UTF-8"] the empty one is skipped and
    // "ja_jp.utf-8" gives false, while ["en_US", "ja"] gives true.
    return !lower_case(name).starts_with("ja");
  }
  // An empty list, or one with no usable name, falls back to English.
  return true;
}

}  // namespace ardevo
