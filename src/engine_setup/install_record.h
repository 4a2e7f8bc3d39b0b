// The two "installation.json" records of an engine folder: writing them,
// reading them back with relocation and existence checks, and finding a
// server executable in an unpacked runtime.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine_setup/engine_setup.h"
#include "engine_setup/link_resolution.h"

namespace ardevo {

// The writer's layout: members sorted by name, one per line indented by two
// spaces, no line feed after the closing brace.
std::string installation_json_text(const nlohmann::json& record);

// Writes the record to `target` through a temporary file beside it, so a
// failure never leaves half a record. Fails with the system's text.
std::expected<void, std::string> write_installation_json(const nlohmann::json& record,
                                                         const std::filesystem::path& target);

// The first file of an unpacked tree, in walk order, whose name equals
// `name` without regard to ASCII case; or "<name> was not found", or
// "Cancelled" once `cancel` is set.
std::expected<UnpackedTree::File, std::string> locate_installed_file(UnpackedTree& tree,
                                                                     std::string_view name,
                                                                     const std::atomic<bool>& cancel);

// The whole file parsed as JSON. Only a regular file of at most a few
// megabytes is read (links followed); anything else fails without blocking.
std::expected<nlohmann::json, std::string> read_json_file(const std::filesystem::path& path);

}  // namespace ardevo
