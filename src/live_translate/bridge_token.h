// The caption bridge's token, kept in the configuration folder, and the
// browser-extension folder shipped beside the executable.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ardevo::live {

inline constexpr std::uint16_t CAPTION_BRIDGE_PORT = 17962;
inline constexpr const char* BRIDGE_TOKEN_FILE = "live-translate-bridge-token.txt";
inline constexpr std::size_t BRIDGE_TOKEN_MIN_BYTES = 32;

// 32 random bytes from the system as 64 lower-case hex digits.
std::string make_bridge_token();

// The trimmed token of `folder`'s token file when it holds at least 32 bytes;
// otherwise a new token, written there (0600) when possible. Never fails.
// Without a folder every call makes a new token and saves none.
std::string load_or_create_bridge_token(const std::optional<std::filesystem::path>& folder);

// The same in the application configuration folder.
std::string load_or_create_bridge_token();

// "extension" beside the executable, where the build copies it.
std::vector<std::filesystem::path> extension_dir_candidates();

// The first candidate holding a regular "manifest.json", made canonical.
std::optional<std::string> locate_extension_dir(const std::vector<std::filesystem::path>& candidates);

// {token, port, extensionDir}.
nlohmann::ordered_json bridge_info_json(const std::string& token, const std::optional<std::string>& extension_dir);

}  // namespace ardevo::live
