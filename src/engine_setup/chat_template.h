// The translation model's chat template (resources/plamo-translate.jinja),
// compiled into the program: the install writes it as "plamo-translate.jinja".
#pragma once

#include <string_view>

namespace ardevo {

extern const std::string_view TRANSLATION_CHAT_TEMPLATE;

}  // namespace ardevo
