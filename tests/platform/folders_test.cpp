/*
 * Checks how the platform folder functions derive their paths from HOME, the XDG variables and the
 * password database. It also checks how private_temp_dir creates a 0700 folder and falls back to
 * TMPDIR when the runtime one cannot be used. Each case changes its environment through ScopedEnv,
 * which restores it when the case ends. Known folders are read in a child copy of this test binary
 * started with its own HOME and XDG_CONFIG_HOME; its probe test prints one line per folder for the
 * parent to parse.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>

#include "platform/process.h"
#include "support/temp_dir.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;

// Sets environment variables (nullopt unsets) and puts the old values back.
class ScopedEnv {
 public:
  // Saves each variable's current value, or nullopt when it is unset, before changing it, so the
  // destructor can undo exactly what was changed.
  explicit ScopedEnv(const std::map<std::string, std::optional<std::string>>& values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      set(name, value);
    }
  }
  ~ScopedEnv() {
    // Variables that were unset before are unset again, not set to an empty string.
    for (const auto& [name, value] : saved_) set(name, value);
  }

 private:
  static void set(const std::string& name, const std::optional<std::string>& value) {
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
  // The values found before construction, keyed by variable name.
  std::map<std::string, std::optional<std::string>> saved_;
};

using testing::TempDir;

// lstat reports the entry itself, not a link's target, and the mask keeps only the permission and
// special bits.
unsigned mode_of(const fs::path& path) {
  struct stat info;
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// The home folder from the password database, or / when there is no entry. It is the expected
// fallback when HOME is unset or empty.
std::string password_home() {
  passwd* entry = ::getpwuid(::getuid());
  return entry && entry->pw_dir ? entry->pw_dir : "/";
}

TEST(FoldersTest, DataAndCacheFoldersFollowTheEnvironment) {
  struct Case {
    std::optional<std::string> home, data_home, cache_home;
    std::string data, cache;
  };
  const std::string pw_home = password_home();
  // Absolute XDG values replace the HOME-based defaults, and without HOME the password entry is
  // used. An empty HOME is treated like none, while an absolute XDG_DATA_HOME still applies.
  const Case cases[] = {
      {"/home/tester", std::nullopt, std::nullopt, "/home/tester/.local/share",
       "/home/tester/.cache/com.tovaro.velparo.free"},
      {"/home/tester", "/xdg/data", "/xdg/cache", "/xdg/data", "/xdg/cache/com.tovaro.velparo.free"},
      // Relative or empty XDG values are ignored.
      {"/home/tester", "rel/data", "", "/home/tester/.local/share",
       "/home/tester/.cache/com.tovaro.velparo.free"},
      {std::nullopt, std::nullopt, std::nullopt, pw_home + "/.local/share",
       pw_home + "/.cache/com.tovaro.velparo.free"},
      {"", "/xdg/data", std::nullopt, "/xdg/data", pw_home + "/.cache/com.tovaro.velparo.free"},
  };
  for (const auto& c : cases) {
    ScopedEnv env({{"HOME", c.home}, {"XDG_DATA_HOME", c.data_home}, {"XDG_CACHE_HOME", c.cache_home}});
    SCOPED_TRACE(c.data + " / " + c.cache);
    EXPECT_EQ(user_data_dir(), fs::path(c.data));
    // Runtime tools use a different subfolder of the data folder than the app data does.
    EXPECT_EQ(runtime_tools_dir(), fs::path(c.data) / "com.tovaro.velparo");
    EXPECT_EQ(app_data_dir(), fs::path(c.data) / "com.tovaro.velparo.free");
    EXPECT_EQ(webview_data_dir(), fs::path(c.data) / "com.tovaro.velparo.free" / "webview");
    // Unlike the data folders, the cache path already includes the app's subfolder.
    EXPECT_EQ(app_cache_dir(), fs::path(c.cache));
  }
}

TEST(FoldersTest, PrivateTempDirIsMadeUnderTheRuntimeDirWithMode0700) {
  TempDir runtime;
  ScopedEnv env({{"XDG_RUNTIME_DIR", runtime.path().string()}});
  // 0277 strips the owner's write bit and every group and other bit, so a 0700 result shows the
  // mode is set explicitly.
  mode_t old_mask = ::umask(0277);  // the folder must not take its mode from the umask
  fs::path dir = private_temp_dir();
  ::umask(old_mask);
  EXPECT_EQ(dir, runtime.path() / "com.tovaro.velparo.free");
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_EQ(private_temp_dir(), dir);  // found again on the next call
}

TEST(FoldersTest, PrivateTempDirWithoutRuntimeDirGoesUnderTmpdir) {
  TempDir tmp;
  ScopedEnv env({{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", tmp.path().string()}});
  fs::path dir = private_temp_dir();
  // Without XDG_RUNTIME_DIR, the folder goes under TMPDIR and its name gains a dash and the
  // numeric user id.
  EXPECT_EQ(dir, tmp.path() / ("com.tovaro.velparo.free-" + std::to_string(::getuid())));
  EXPECT_EQ(mode_of(dir), 0700u);
}

TEST(FoldersTest, UnsafePrivateTempDirIsRefusedForAFreshOne) {
  struct Case {
    std::string what;
    std::function<void(const fs::path&)> plant;
  };
  // Each case plants something the function must refuse at the expected name: loose permissions, a
  // regular file, a symlink even to a 0700 folder, a folder with another owner, or a missing
  // runtime folder.
  const Case cases[] = {
      {"loose mode", [](const fs::path& p) { fs::create_directory(p); fs::permissions(p, fs::perms(0755)); }},
      {"a file", [](const fs::path& p) { std::ofstream(p) << "x"; }},
      {"a link to a private folder",
       [](const fs::path& p) {
         fs::path target = p.string() + "-target";
         fs::create_directory(target);
         fs::permissions(target, fs::perms(0700));
         fs::create_directory_symlink(target, p);
       }},
      {"someone else's folder",
       [](const fs::path& p) {
         fs::create_directory(p);
         fs::permissions(p, fs::perms(0700));
         ASSERT_EQ(::chown(p.c_str(), 54321, -1), 0);
       }},
      {"a missing runtime folder", [](const fs::path& p) { fs::remove_all(p.parent_path()); }},
  };
  for (const auto& c : cases) {
    // Only root can chown to another owner, so that case is skipped otherwise.
    if (c.what == "someone else's folder" && ::geteuid() != 0) continue;  // needs chown
    SCOPED_TRACE(c.what);
    TempDir runtime, tmp;
    fs::path runtime_dir = runtime.path() / "run";
    fs::create_directory(runtime_dir);
    fs::path planted = runtime_dir / "com.tovaro.velparo.free";
    c.plant(planted);
    ScopedEnv env({{"XDG_RUNTIME_DIR", runtime_dir.string()}, {"TMPDIR", tmp.path().string()}});
    fs::path dir = private_temp_dir();
    EXPECT_NE(dir, planted);
    // Whatever was planted, the fallback goes under TMPDIR with a dash suffix.
    EXPECT_EQ(dir.parent_path(), tmp.path());
    EXPECT_TRUE(dir.filename().string().starts_with("com.tovaro.velparo.free-"));
    // symlink_status makes sure the result is a real directory and not a link to one.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir)));
    EXPECT_EQ(mode_of(dir), 0700u);
  }
}

// GLib reads the user-dirs file once per process, so known folders are looked
// up in a fresh copy of this test binary with its own HOME and config folder.
constexpr const char* PROBE_VARIABLE = "ARDEVO_KNOWN_FOLDER_PROBE";

TEST(KnownFolderProbe, PrintsKnownFoldersWhenRunByTheParentTest) {
  // Skipped in normal runs; only the child started by probe_known_folders sets the variable.
  if (!std::getenv(PROBE_VARIABLE)) GTEST_SKIP() << "only runs inside KnownFolderTest";
  const std::pair<const char*, KnownFolder> folders[] = {
      {"desktop", KnownFolder::desktop},   {"downloads", KnownFolder::downloads},
      {"documents", KnownFolder::documents}, {"pictures", KnownFolder::pictures},
      {"music", KnownFolder::music},       {"videos", KnownFolder::videos}};
  for (const auto& [name, folder] : folders) {
    auto path = known_folder(folder);
    // Prints probe name=path, with - when no folder is reported, which is the format
    // probe_known_folders parses.
    std::cout << "probe " << name << "=" << (path ? path->string() : "-") << "\n";
  }
}

std::map<std::string, std::string> probe_known_folders(const fs::path& home) {
  // Reruns this executable, found through /proc/self/exe and filtered to the probe test, with a
  // 30-second limit.
  auto output = run_process(
      {.argv = {fs::read_symlink("/proc/self/exe").string(),
                "--gtest_filter=KnownFolderProbe.*"},
       .extra_env = {{PROBE_VARIABLE, "1"},
                     {"HOME", home.string()},
                     {"XDG_CONFIG_HOME", (home / "config").string()}}},
      {.timeout = std::chrono::seconds(30)});
  EXPECT_TRUE(output.has_value());
  std::map<std::string, std::string> found;
  if (!output) return found;
  EXPECT_TRUE(output->status.success()) << output->out << output->err;
  std::istringstream lines(output->out);
  for (std::string line; std::getline(lines, line);) {
    // Skips gtest's own output lines; the 6 in the next line is the length of the "probe " prefix.
    if (!line.starts_with("probe ")) continue;
    auto equals = line.find('=');
    found[line.substr(6, equals - 6)] = line.substr(equals + 1);
  }
  return found;
}

TEST(KnownFolderTest, OnlyExistingFoldersOtherThanHomeAreReported) {
  TempDir home, elsewhere;
  fs::create_directories(home.path() / "config");
  fs::create_directory(home.path() / "Desk");
  fs::create_directory(home.path() / "Down load");
  std::ofstream(home.path() / "a file") << "x";
  fs::create_directory(elsewhere.path() / "music");
  // Covers a plain folder, a name with a space, a missing folder, one equal to home, one outside
  // home and a regular file.
  std::ofstream(home.path() / "config" / "user-dirs.dirs")
      << "XDG_DESKTOP_DIR=\"$HOME/Desk\"\n"
      << "XDG_DOWNLOAD_DIR=\"$HOME/Down load\"\n"
      << "XDG_DOCUMENTS_DIR=\"$HOME/Missing\"\n"
      << "XDG_PICTURES_DIR=\"$HOME/\"\n"
      << "XDG_MUSIC_DIR=\"" << (elsewhere.path() / "music").string() << "\"\n"
      << "XDG_VIDEOS_DIR=\"$HOME/a file\"\n";
  auto found = probe_known_folders(home.path());
  std::map<std::string, std::string> expected = {
      {"desktop", (home.path() / "Desk").string()},
      {"downloads", (home.path() / "Down load").string()},
      {"documents", "-"},  // configured but missing
      {"pictures", "-"},   // turned off: points at the home folder
      {"music", (elsewhere.path() / "music").string()},
      {"videos", "-"},  // not a directory
  };
  EXPECT_EQ(found, expected);
}

TEST(KnownFolderTest, DesktopDefaultsToTheHomeDesktopFolder) {
  TempDir home;
  fs::create_directories(home.path() / "config");
  auto before = probe_known_folders(home.path());
  // With no user-dirs.dirs entry and no Desktop folder, no desktop is reported.
  EXPECT_EQ(before["desktop"], "-");
  fs::create_directory(home.path() / "Desktop");
  auto after = probe_known_folders(home.path());
  EXPECT_EQ(after["desktop"], (home.path() / "Desktop").string());
  // Only the desktop has a default, so downloads stays unreported.
  EXPECT_EQ(after["downloads"], "-");
}

}  // namespace
}  // namespace ardevo
