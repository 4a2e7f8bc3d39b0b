// Percent-decoding and -encoding of URI parts, as the schemes and the asset
// server read and write them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ardevo::gtk {

// Decodes every %XX; answers nothing for a '%' not followed by two hex digits.
std::optional<std::string> percent_decode(std::string_view text);

// Encodes every byte outside A-Z a-z 0-9 - _ . ~ (so '/' becomes %2F).
std::string percent_encode_component(std::string_view text);

}  // namespace ardevo::gtk
