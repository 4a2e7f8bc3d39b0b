// The options of every translation request: how a command reads them and the
// one normalisation applied before they reach a chat request.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ardevo {

struct GlossaryTerm {
  std::string source;
  std::string target;
  bool operator==(const GlossaryTerm&) const = default;
};

struct TranslateOptions {
  std::optional<std::string> form;
  std::vector<GlossaryTerm> glossary;
  bool easy = false;
  std::optional<std::string> source_lang;  // "sourceLang"
  bool operator==(const TranslateOptions&) const = default;
};

// Reads the record from the page's JSON (an object, or an array of up to four
// values in the order form, glossary, easy, sourceLang). The complaint names
// the fault the way the command table's argument error expects.
std::expected<TranslateOptions, std::string> read_translate_options(const nlohmann::json& value);

// The record as read_translate_options reads it back.
nlohmann::json translate_options_json(const TranslateOptions& options);

TranslateOptions sanitize_translate_options(TranslateOptions options);

// Every "<|plamo:" (the opening of the template's control tags) becomes
// "<| plamo:".
std::string escape_plamo_tags(std::string_view text);

}  // namespace ardevo
