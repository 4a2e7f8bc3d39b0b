// The texts of the audio path (capture and speech recognition), Japanese or
// English by the message language at the moment they are made.
#pragma once

#include <string>
#include <string_view>

namespace ardevo::live {

std::string speech_connect_failed(std::string_view cause);
std::string speech_connection_lost();
std::string capture_no_output_device();
std::string capture_format_unreadable(std::string_view cause);
std::string capture_format_unsupported(std::string_view format_name);
std::string capture_failed(std::string_view cause);
// The capture ended on its own after it had started.
std::string capture_stopped(std::string_view cause);

}  // namespace ardevo::live
