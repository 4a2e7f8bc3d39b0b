// Feeds arbitrary bodies to the argument decoder of every command.
#include <cstddef>
#include <cstdint>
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
  if (!decoded && decoded.error().rfind("invalid args `", 0) != 0) __builtin_trap();
  return 0;
}
