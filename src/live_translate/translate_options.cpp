/*
 * Reads translation options from page JSON in either object or positional-array form. Its
 * complaints follow the pattern "invalid type: …, expected …", "invalid length" and "missing
 * field". translate_options_json writes the options back as an object, and
 * sanitize_translate_options normalises them. Sanitising keeps form only when it is "polite" or
 * "plain" and reduces sourceLang to a primary subtag plus an optional four-letter script. It also
 * trims, escapes and caps the glossary terms. escape_plamo_tags puts a space into every "<|plamo:"
 * in text it is given.
 */
#include "live_translate/translate_options.h"

#include <array>
#include <sstream>

#include "core/ascii.h"
#include "core/utf8_text.h"

namespace ardevo {
namespace {

using nlohmann::json;
using Complaint = std::unexpected<std::string>;

// This cap counts only the terms kept after empty ones are dropped.
constexpr std::size_t MAX_GLOSSARY_TERMS = 200;
constexpr std::string_view PLAMO_TAG = "<|plamo:";
constexpr std::string_view PLAMO_TAG_ESCAPED = "<| plamo:";

// Builds the found-value part of a complaint. Strings are shown quoted, and arrays and objects
// appear as "sequence" and "map".
std::string describe(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case json::value_t::string:
      // The replace handler makes dump substitute invalid UTF-8 instead of throwing.
      return "string " + value.dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string invalid_type(const json& found, std::string_view expected) {
  return "invalid type: " + describe(found) + ", expected " + std::string(expected);
}

// Null is treated as absent, and any other non-string is a complaint.
std::expected<std::optional<std::string>, std::string> read_optional_text(const json& value) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) return Complaint(invalid_type(value, "a string"));
  return value.get<std::string>();
}

std::expected<std::string, std::string> read_text(const json& value) {
  if (!value.is_string()) return Complaint(invalid_type(value, "a string"));
  return value.get<std::string>();
}

// Accepts either a two-element array [source, target] of strings or an object with both keys. Any
// other keys in the object are ignored.
std::expected<GlossaryTerm, std::string> read_term(const json& value) {
  GlossaryTerm term;
  if (value.is_array()) {
    if (value.size() != 2) {
      return Complaint("invalid length " + std::to_string(value.size()) +
                       ", expected struct GlossaryTerm with 2 elements");
    }
    auto source = read_text(value[0]);
    if (!source) return Complaint(source.error());
    auto target = read_text(value[1]);
    if (!target) return Complaint(target.error());
    return GlossaryTerm{std::move(*source), std::move(*target)};
  }
  if (!value.is_object()) return Complaint(invalid_type(value, "struct GlossaryTerm"));
  // Missing keys are checked before types, so {"target": 1} reports the missing `source` field.
  for (const char* key : {"source", "target"}) {
    if (!value.contains(key)) return Complaint(std::string("missing field `") + key + "`");
  }
  auto source = read_text(value["source"]);
  if (!source) return Complaint(source.error());
  auto target = read_text(value["target"]);
  if (!target) return Complaint(target.error());
  return GlossaryTerm{std::move(*source), std::move(*target)};
}

// Stops at the first bad term and returns its complaint.
std::expected<std::vector<GlossaryTerm>, std::string> read_glossary(const json& value) {
  if (!value.is_array()) return Complaint(invalid_type(value, "a sequence"));
  std::vector<GlossaryTerm> terms;
  terms.reserve(value.size());
  for (const json& element : value) {
    auto term = read_term(element);
    if (!term) return Complaint(term.error());
    terms.push_back(std::move(*term));
  }
  return terms;
}

// One field of the record by its position in the array form.
std::expected<void, std::string> read_field(std::size_t index, const json& value,
                                            TranslateOptions& options) {
  switch (index) {
    case 0: {
      auto form = read_optional_text(value);
      if (!form) return Complaint(form.error());
      options.form = std::move(*form);
      return {};
    }
    case 1: {
      auto glossary = read_glossary(value);
      if (!glossary) return Complaint(glossary.error());
      options.glossary = std::move(*glossary);
      return {};
    }
    case 2:
      // Unlike form and sourceLang, easy does not accept null.
      if (!value.is_boolean()) return Complaint(invalid_type(value, "a boolean"));
      options.easy = value.get<bool>();
      return {};
    default: {
      auto source_lang = read_optional_text(value);
      if (!source_lang) return Complaint(source_lang.error());
      options.source_lang = std::move(*source_lang);
      return {};
    }
  }
}

// The positions match read_field's indices and the array form's order.
constexpr std::array<const char*, 4> FIELD_KEYS = {"form", "glossary", "easy", "sourceLang"};

std::string trimmed(std::string_view text) { return std::string(trim_unicode_whitespace(text)); }

// An empty string passes this check, so callers check the length first.
bool is_lower_letters(std::string_view text) {
  for (char c : text) {
    if (c < 'a' || c > 'z') return false;
  }
  return true;
}

std::optional<std::string> sanitize_source_lang(std::string_view raw) {
  // For example, "EN_us" becomes "en-us", its second part is two letters, and the result is "en".
  // "zh_Hant_TW" becomes "zh-hant". "english" fails the primary check and gives nothing.
  std::string text = lower_ascii(trimmed(raw));
  for (char& c : text) {
    if (c == '_') c = '-';
  }
  const std::size_t first_dash = text.find('-');
  const std::string primary = text.substr(0, first_dash);
  if (primary.size() < 2 || primary.size() > 3 || !is_lower_letters(primary)) return std::nullopt;
  if (first_dash == std::string::npos) return primary;
  const std::size_t second_dash = text.find('-', first_dash + 1);
  // When there is no second dash, the length wraps to a huge value and substr takes the rest of
  // the string.
  const std::string second = text.substr(first_dash + 1, second_dash - first_dash - 1);
  if (second.size() == 4 && is_lower_letters(second)) return primary + "-" + second;
  return primary;
}

}  // namespace

// The search resumes after each replaced tag, so "<|plamo:<|plamo:" gives two escaped copies, each
// one byte longer.
std::string escape_plamo_tags(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at = text.find(PLAMO_TAG); at != std::string_view::npos;
       at = text.find(PLAMO_TAG, from)) {
    out.append(text.substr(from, at - from));
    out.append(PLAMO_TAG_ESCAPED);
    from = at + PLAMO_TAG.size();
  }
  out.append(text.substr(from));
  return out;
}

std::expected<TranslateOptions, std::string> read_translate_options(const json& value) {
  TranslateOptions options;
  if (value.is_array()) {
    // Arrays longer than four are rejected. Shorter arrays set the leading fields and leave the
    // rest at their defaults.
    if (value.size() > FIELD_KEYS.size()) {
      return Complaint("invalid length " + std::to_string(value.size()) +
                       ", expected struct TranslateOptions with at most 4 elements");
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto read = read_field(i, value[i], options); !read) return Complaint(read.error());
    }
    return options;
  }
  if (!value.is_object()) return Complaint(invalid_type(value, "struct TranslateOptions"));
  // Unknown keys are ignored, and absent keys keep their defaults.
  for (std::size_t i = 0; i < FIELD_KEYS.size(); ++i) {
    const auto member = value.find(FIELD_KEYS[i]);
    if (member == value.end()) continue;
    if (auto read = read_field(i, *member, options); !read) return Complaint(read.error());
  }
  return options;
}

json translate_options_json(const TranslateOptions& options) {
  json glossary = json::array();
  for (const auto& term : options.glossary) {
    glossary.push_back({{"source", term.source}, {"target", term.target}});
  }
  // An absent form or sourceLang is written as null, which read_optional_text reads back as
  // absent.
  return {{"form", options.form ? json(*options.form) : json()},
          {"glossary", std::move(glossary)},
          {"easy", options.easy},
          {"sourceLang", options.source_lang ? json(*options.source_lang) : json()}};
}

TranslateOptions sanitize_translate_options(TranslateOptions options) {
  // sourceLang may become absent here when it has no valid primary subtag.
  if (options.source_lang) options.source_lang = sanitize_source_lang(*options.source_lang);
  if (options.form && *options.form != "polite" && *options.form != "plain") {
    options.form.reset();
  }
  std::vector<GlossaryTerm> kept;
  for (auto& term : options.glossary) {
    if (kept.size() == MAX_GLOSSARY_TERMS) break;
    GlossaryTerm clean{escape_plamo_tags(trimmed(term.source)),
                       escape_plamo_tags(trimmed(term.target))};
    // Terms that are empty after trimming and escaping are skipped and do not count toward the
    // cap.
    if (clean.source.empty() || clean.target.empty()) continue;
    kept.push_back(std::move(clean));
  }
  options.glossary = std::move(kept);
  return options;
}

}  // namespace ardevo
