/*
 * Supplies the engine root path, the process-wide setup flags, the list of folders the user chose,
 * folder creation and the default places the setup searches and refuses. The flags and the folder
 * list are function-local statics, made on first use and shared by every caller. The list is
 * guarded by a mutex because it is both added to and copied. default_setup_places takes a snapshot
 * of that list, so a folder added later reaches only places built afterwards.
 */
#include "engine_setup/engine_root.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/folders.h"

namespace ardevo {

namespace fs = std::filesystem;

std::optional<fs::path> engine_root_dir() { return runtime_tools_dir() / "live-translate"; }

EngineSetupFlags& engine_setup_flags() {
  static EngineSetupFlags flags;
  return flags;
}

void ChosenEngineFolders::add(const fs::path& folder) {
  std::scoped_lock guard(lock_);
  // Duplicates are found with same_folder_path, so "a/b/" and "a/./b" are stored once.
  for (const auto& known : folders_) {
    if (same_folder_path(known, folder)) return;
  }
  folders_.push_back(folder);
}

std::vector<fs::path> ChosenEngineFolders::list() const {
  std::scoped_lock guard(lock_);
  return folders_;
}

ChosenEngineFolders& chosen_engine_folders() {
  static ChosenEngineFolders folders;
  return folders;
}

std::expected<void, std::error_code> create_folder_tree(const fs::path& folder) {
  fs::path current;
  for (const auto& part : folder.lexically_normal()) {
    if (part.empty()) continue;
    current /= part;
    // Each prefix is made in turn, and EEXIST is accepted even where the prefix is not a folder.
    // For the last piece, the is_directory check below catches that case.
    if (::mkdir(current.c_str(), 0700) == 0 || errno == EEXIST) continue;
    return std::unexpected(std::error_code(errno, std::system_category()));
  }
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    return std::unexpected(error ? error : std::make_error_code(std::errc::not_a_directory));
  }
  return {};
}

EngineSetupPlaces default_setup_places() {
  EngineSetupPlaces places;
  places.engine_root = engine_root_dir();
  const fs::path home = home_folder();
  for (auto folder : {KnownFolder::desktop, KnownFolder::downloads}) {
    if (auto path = known_folder(folder)) places.sibling_bases.push_back(*path);
  }
  places.sibling_bases.push_back(home);
  // The refused list always holds "/" and the home folder, even when no XDG folder is known.
  places.refused_sources = {"/", home};
  for (auto folder : {KnownFolder::desktop, KnownFolder::downloads, KnownFolder::documents,
                      KnownFolder::pictures, KnownFolder::music, KnownFolder::videos}) {
    if (auto path = known_folder(folder)) places.refused_sources.push_back(*path);
  }
  places.chosen_folders = chosen_engine_folders().list();
  return places;
}

bool same_folder_path(const fs::path& a, const fs::path& b) {
  auto parts = [](const fs::path& path) {
    std::vector<std::string> out;
    for (const auto& part : path.lexically_normal()) {
      if (!part.empty() && part != ".") out.push_back(part.string());
    }
    return out;
  };
  return parts(a) == parts(b);
}

}  // namespace ardevo
