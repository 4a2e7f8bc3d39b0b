// Installation of the local translation and speech engines: what other rooms
// use of it.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine_setup/engine_root.h"

namespace ardevo {

class CommandRegistry;

struct SpeechInstallation {
  std::filesystem::path executable;
  std::filesystem::path model;
};

// The installed engines of one engine folder; every path names an existing
// file.
struct EngineInstallation {
  std::filesystem::path llama_server;
  std::filesystem::path model_path;
  std::filesystem::path template_path;
  SpeechInstallation speech;
  bool use_gpu = false;
};

// Reads both records of `folder` afresh, relocating stored paths onto it.
std::expected<EngineInstallation, std::string> read_engine_installation(
    const std::filesystem::path& folder);

// A stored path moved onto `root` from its last "data" piece when that place
// exists; else the stored text without "\\?\" prefixes.
std::filesystem::path canonicalize_plain(const std::filesystem::path& root,
                                         const std::string& stored);

// Folders that may hold an installation, in order: the engine root, the
// page's root when it is the engine root, a folder the user picked in the
// setup's folder dialog or one of the sibling folders found below, then the sibling application's folders ("quenlit*") on the Desktop,
// in Downloads and in the home folder, each base's in descending name order.
std::vector<std::filesystem::path> find_sibling_app_folder(const std::optional<std::string>& root,
                                                           const EngineSetupPlaces& places);
std::vector<std::filesystem::path> find_sibling_app_folder(const std::optional<std::string>& root);

// Where the download records are read from. The shipped program keeps the
// file beside the executable; a test program names its own.
struct EngineSetupSettings {
  std::optional<std::filesystem::path> downloads_file;
};

void register_engine_setup_commands(CommandRegistry& registry, EngineSetupSettings settings = {});

}  // namespace ardevo
