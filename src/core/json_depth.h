// A bound on how deeply page input may nest arrays and objects. Parsed values
// are copied, compared and serialised recursively, so a deeply nested payload
// would overflow the stack of whichever thread touches it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ardevo {

inline constexpr std::size_t MAX_JSON_DEPTH = 512;

// Whether the JSON text opens more than `limit` arrays and objects inside one
// another. Brackets inside strings do not count; the text need not be valid.
bool json_nests_deeper_than(std::string_view text, std::size_t limit = MAX_JSON_DEPTH);

// "the JSON value nests deeper than 512 levels"
std::string json_too_deep_reason();

}  // namespace ardevo
