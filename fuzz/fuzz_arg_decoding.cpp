// Feeds arbitrary bodies to the argument decoder of every command.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/command_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ardevo::CommandRegistry registry = [] {
    ardevo::CommandRegistry r;
    const auto object_only = [](const nlohmann::json& v) -> std::expected<nlohmann::json, std::string> {
      if (!v.is_object()) return std::unexpected(std::string("expected an object"));
      return v;
    };
    r.set_kind_reader(ardevo::ArgKind::translate_options, object_only);
    r.set_kind_reader(ardevo::ArgKind::start_options, object_only);
    return r;
  }();
  if (size == 0) return 0;
  // The first byte picks the command; the rest is the body.
  const auto specs = ardevo::command_specs();
  const auto& spec = specs[data[0] % specs.size()];
  std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  auto decoded = ardevo::decode_args(spec, ardevo::JsonBody{body}, {}, registry);
  if (!decoded) {
    if (decoded.error().rfind("invalid args ", 0) != 0) __builtin_trap();
    return 0;
  }
  // A decoded path never holds a NUL: the system call would cut it short.
  for (const ardevo::ArgSpec& arg : spec.args) {
    std::optional<std::string> path;
    if (arg.kind == ardevo::ArgKind::path) path = decoded->text(arg.key);
    if (arg.kind == ardevo::ArgKind::optional_path) path = decoded->optional_text(arg.key);
    if (path && path->find('\0') != std::string::npos) __builtin_trap();
  }
  return 0;
}
