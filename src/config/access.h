// Command permissions, capabilities and the access table the shell checks
// before every page call.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ardevo {

struct Permission {
  std::string identifier;  // "allow-" + command with '-' for '_'
  std::string command;     // the one command (or shell key) it allows
};

struct Capability {
  std::string identifier;
  std::vector<std::string> windows;   // label patterns, '*' = any run of characters
  std::vector<std::string> webviews;  // label patterns
  bool local = false;
  std::vector<std::string> remote_urls;  // URL patterns
  std::vector<std::string> permissions;  // identifiers of permissions or sets
};

// Where the calling page was loaded from.
struct PageOrigin {
  bool local = false;  // one of the application's own pages (app://localhost)
  std::string url;     // the page address, for remote patterns
};

PageOrigin classify_origin(std::string_view page_url);

// A URL pattern: "https://<host>/*" admits any path of exactly that host over
// https on the default port.
bool url_matches_pattern(std::string_view url, std::string_view pattern);

// '*' stands for any run of characters.
bool label_matches(std::string_view label, std::string_view pattern);

struct Grant {
  bool local = false;
  std::string remote_pattern;  // set when not local
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
};

class AccessTable {
 public:
  void add_grant(std::string key, Grant grant);

  // Empty on success; else "Command <key> not allowed by ACL".
  std::expected<void, std::string> check(std::string_view key, std::string_view window_label,
                                         std::string_view webview_label,
                                         const PageOrigin& origin) const;

  std::size_t key_count() const { return grants_.size(); }
  std::span<const Grant> grants_for(std::string_view key) const;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::vector<Grant>, Hash, std::equal_to<>> grants_;
};

// The application's own permissions (70), its set "default" (69 commands in
// order), the shell facilities granted to the app windows, and the two
// capabilities.
std::vector<Permission> app_permissions();
std::span<const std::string_view> default_permission_set_commands();
std::span<const std::string_view> granted_shell_keys();
std::vector<Capability> app_capabilities();

std::string permission_id_for_command(std::string_view command);

// Builds the access table from capabilities: one grant per context (local,
// then each remote pattern) for every command of every listed permission.
AccessTable build_access_table(const std::vector<Capability>& capabilities,
                               const std::vector<Permission>& permissions);

inline constexpr std::string_view YOUTUBE_PLAYER_WEBVIEW = "youtube-study-player";

}  // namespace ardevo
