// A bound on how deeply outside input may nest arrays and objects. Parsed
// values are copied, compared and serialised recursively, so a deeply nested
// payload would overflow the stack of whichever thread touches it.
#pragma once

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace ardevo {

inline constexpr std::size_t MAX_JSON_DEPTH = 512;

// Whether the JSON text opens more than `limit` arrays and objects inside one
// another. Brackets inside strings do not count; the text need not be valid.
bool json_nests_deeper_than(std::string_view text, std::size_t limit = MAX_JSON_DEPTH);

// "the JSON value nests deeper than 512 levels"
std::string json_too_deep_reason();

// Parses JSON text from outside the program (a page, a server, an engine, a
// stored file). Text nesting deeper than MAX_JSON_DEPTH is refused with
// json_too_deep_reason() before the parser sees it; text that is not JSON
// fails with the parser's message. `callback` is handed to the parser.
std::expected<nlohmann::json, std::string> parse_outside_json(
    std::string_view text, const nlohmann::json::parser_callback_t& callback = nullptr);

}  // namespace ardevo
