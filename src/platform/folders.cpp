#include "platform/folders.h"

#include <glib.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace ardevo {
namespace {

namespace fs = std::filesystem;

constexpr const char* TOOLS_FOLDER = "com.tovaro.velparo";
constexpr const char* APP_FOLDER = "com.tovaro.velparo.free";

// An environment variable that names an absolute path; relative values are
// ignored, as the XDG base-directory rules say.
std::optional<fs::path> absolute_from_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

fs::path home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry;
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir)
    return found->pw_dir;
  return "/";
}

fs::path temp_root() { return absolute_from_env("TMPDIR").value_or("/tmp"); }

// True when `dir` is a real directory (not a link) owned by us with mode 0700.
bool is_private_dir(const fs::path& dir) {
  struct stat info;
  return ::lstat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
         (info.st_mode & 07777) == 0700;
}

bool ensure_private_dir(const fs::path& dir) {
  // A folder we make ourselves gets its mode set whatever the umask; a folder
  // that was there before must already be private.
  if (::mkdir(dir.c_str(), 0700) == 0) ::chmod(dir.c_str(), 0700);
  else if (errno != EEXIST) return false;
  return is_private_dir(dir);
}

GUserDirectory glib_directory(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::desktop: return G_USER_DIRECTORY_DESKTOP;
    case KnownFolder::downloads: return G_USER_DIRECTORY_DOWNLOAD;
    case KnownFolder::documents: return G_USER_DIRECTORY_DOCUMENTS;
    case KnownFolder::pictures: return G_USER_DIRECTORY_PICTURES;
    case KnownFolder::music: return G_USER_DIRECTORY_MUSIC;
    case KnownFolder::videos: return G_USER_DIRECTORY_VIDEOS;
  }
  return G_USER_DIRECTORY_DESKTOP;
}

}  // namespace

std::optional<fs::path> executable_folder() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error || !self.has_parent_path()) return std::nullopt;
  return self.parent_path();
}

fs::path home_folder() { return home_dir(); }

fs::path user_data_dir() {
  return absolute_from_env("XDG_DATA_HOME").value_or(home_dir() / ".local" / "share");
}

fs::path runtime_tools_dir() { return user_data_dir() / TOOLS_FOLDER; }

fs::path app_data_dir() { return user_data_dir() / APP_FOLDER; }

fs::path app_cache_dir() {
  return absolute_from_env("XDG_CACHE_HOME").value_or(home_dir() / ".cache") / APP_FOLDER;
}

fs::path app_config_dir() {
  return absolute_from_env("XDG_CONFIG_HOME").value_or(home_dir() / ".config") / APP_FOLDER;
}

fs::path webview_data_dir() { return app_data_dir() / "webview"; }

fs::path private_temp_dir() {
  auto runtime_dir = absolute_from_env("XDG_RUNTIME_DIR");
  fs::path wanted = runtime_dir ? *runtime_dir / APP_FOLDER
                                : temp_root() / (std::string(APP_FOLDER) + "-" +
                                                 std::to_string(::getuid()));
  if (ensure_private_dir(wanted)) return wanted;
  // Someone else's folder, a link or a loose mode: never use it; take a fresh
  // folder that only we can have made.
  std::string pattern = (temp_root() / (std::string(APP_FOLDER) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data())) return pattern;
  return {};
}

std::optional<fs::path> known_folder(KnownFolder folder) {
  const gchar* dir = g_get_user_special_dir(glib_directory(folder));
  if (!dir || !*dir) return std::nullopt;
  fs::path path(dir);
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return std::nullopt;
  // xdg-user-dirs points a folder the user has turned off at the home folder.
  if (fs::equivalent(path, g_get_home_dir(), ec)) return std::nullopt;
  return path;
}

}  // namespace ardevo
