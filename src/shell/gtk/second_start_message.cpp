/*
 * Encodes and decodes the JSON line a second start sends. Each argument and the folder are made
 * valid UTF-8 first, so nlohmann's dump does not throw on bad bytes. parse_second_start accepts
 * only an object with a string array "args" and a string "cwd".
 */
#include "shell/gtk/second_start_message.h"

#include <glib.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "core/json_depth.h"

namespace ardevo::gtk {

std::string to_valid_utf8(std::string_view bytes) {
  std::unique_ptr<gchar, decltype(&g_free)> valid(
      g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())), &g_free);
  return std::string(valid.get());
}

std::string format_second_start(const std::vector<std::string>& args,
                                std::string_view working_directory) {
  nlohmann::json message;
  message["args"] = nlohmann::json::array();
  for (const std::string& arg : args) message["args"].push_back(to_valid_utf8(arg));
  message["cwd"] = to_valid_utf8(working_directory);
  // The trailing newline marks the end of the message for the reader, which looks for '\n'.
  return message.dump() + "\n";
}

std::expected<SecondStart, std::string> parse_second_start(std::string_view line) {
  const auto parsed = parse_outside_json(line);
  // Every kind of failure gets the same message, so the cause is not reported.
  if (!parsed) return std::unexpected(std::string("malformed second-start message"));
  const nlohmann::json& message = *parsed;
  if (!message.is_object() || !message.contains("args") || !message["args"].is_array() ||
      !message.contains("cwd") || !message["cwd"].is_string()) {
    return std::unexpected(std::string("malformed second-start message"));
  }
  SecondStart start;
  for (const auto& arg : message["args"]) {
    // One non-string argument rejects the whole message rather than being skipped.
    if (!arg.is_string()) return std::unexpected(std::string("malformed second-start message"));
    start.args.push_back(arg.get<std::string>());
  }
  start.working_directory = message["cwd"].get<std::string>();
  return start;
}

}  // namespace ardevo::gtk
