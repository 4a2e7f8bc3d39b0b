// Calls a registered command the way the command table does: the JSON body
// decoded against the command's declaration, then its handler.
#pragma once

#include <string>
#include <string_view>

#include "core/command_table.h"

namespace ardevo::testing {

inline CommandResult call_registered(const CommandRegistry& registry, std::string_view name,
                                     std::string body, CommandContext context) {
  const auto* entry = registry.find(name);
  if (!entry) return std::unexpected("Command not found");
  auto args = decode_args(*entry->spec, JsonBody{std::move(body)}, {}, registry);
  if (!args) return std::unexpected(args.error());
  return entry->handler(*args, context);
}

}  // namespace ardevo::testing
