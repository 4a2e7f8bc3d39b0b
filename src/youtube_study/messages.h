// The youtube study room's messages, each built in one place.
#pragma once

#include <string>
#include <string_view>

namespace ardevo::youtube_study_messages {

std::string youtube_not_open();
std::string choose_english_word();
std::string dictionary_unreachable(std::string_view cause);
std::string dictionary_unreadable(std::string_view cause);
// English only, whatever the message language.
inline constexpr std::string_view NOT_ALLOWED = "not allowed";

}  // namespace ardevo::youtube_study_messages
