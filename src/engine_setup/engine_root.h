// The engine root, its fixed layout, the two process-wide flags of an
// installation and the places where the sibling application is looked for.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ardevo {

// $XDG_DATA_HOME/com.tovaro.velparo/live-translate; nothing is created.
std::optional<std::filesystem::path> engine_root_dir();

// Paths of the layout, relative to an engine folder.
namespace engine_layout {
inline constexpr const char* TRANSLATION_RECORD = "data/engine/installation.json";
inline constexpr const char* SPEECH_RECORD = "data/nemotron/installation.json";
inline constexpr const char* TRANSLATION_RUNTIME = "data/engine/runtime";
inline constexpr const char* TRANSLATION_MODELS = "data/engine/models";
inline constexpr const char* TEMPLATES = "data/engine/templates";
inline constexpr const char* SPEECH_RUNTIME = "data/nemotron/runtime";
inline constexpr const char* SPEECH_MODELS = "data/nemotron/models";
inline constexpr const char* DOWNLOADS = "downloads";
inline constexpr const char* TEMPLATE_NAME = "plamo-translate.jinja";
inline constexpr const char* TRANSLATION_SERVER = "llama-server";
inline constexpr const char* SPEECH_SERVER = "nemo-speech";
}  // namespace engine_layout

// One installation at a time, and its stop request.
struct EngineSetupFlags {
  std::atomic<bool> busy{false};
  std::atomic<bool> cancel{false};
};
// The process-wide pair.
EngineSetupFlags& engine_setup_flags();


// Creates the folder and every missing parent, each new one private (0700).
// An existing folder is success; the error is the system's.
std::expected<void, std::error_code> create_folder_tree(const std::filesystem::path& folder);

// Where the setup looks and what it will not copy.
struct EngineSetupPlaces {
  std::optional<std::filesystem::path> engine_root;
  // Folders whose direct children may be the sibling application's folders:
  // Desktop, Downloads and the home folder, in that order.
  std::vector<std::filesystem::path> sibling_bases;
  // Folders that are never an engine folder to copy: "/", the home folder
  // and the XDG user folders.
  std::vector<std::filesystem::path> refused_sources;
};
EngineSetupPlaces default_setup_places();

// The same folder, written with other separators or a trailing one, or with
// "." pieces, compares equal; letter case counts.
bool same_folder_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace ardevo
