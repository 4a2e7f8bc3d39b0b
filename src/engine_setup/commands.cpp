#include <utility>

#include "core/command_table.h"
#include "engine_setup/engine_setup.h"
#include "engine_setup/install_job.h"
#include "engine_setup/messages.h"
#include "core/utf8_text.h"
#include "shell/shell.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
namespace msg = engine_messages;

// Clears the busy flag however the installation ends.
class BusyRelease {
 public:
  explicit BusyRelease(std::atomic<bool>& busy) : busy_(busy) {}
  ~BusyRelease() { busy_.store(false); }
  BusyRelease(const BusyRelease&) = delete;
  BusyRelease& operator=(const BusyRelease&) = delete;

 private:
  std::atomic<bool>& busy_;
};

CommandResult live_engine_status(const CommandArgs& args, const EngineSetupSettings& settings) {
  const auto root = args.optional_text("root");
  const EngineSetupPlaces places = default_setup_places();
  const bool installed = places.engine_root && read_engine_installation(*places.engine_root);
  nlohmann::json sibling = nullptr;
  if (!installed) {
    if (auto found = probe_engine_status(root, places)) sibling = to_valid_utf8(found->string());
  }
  std::uint64_t import_bytes = 0;
  if (sibling.is_string()) import_bytes = engine_import_bytes(sibling.get<std::string>()).value_or(0);
  const EngineDownloads downloads = engine_downloads(settings.downloads_file);
  return nlohmann::ordered_json{
      {"installed", installed},
      {"quenlitFolder", sibling},
      {"downloadBytes", downloads.total_bytes()},
      {"running", engine_setup_flags().busy.load()},
      {"downloadAvailable", downloads.configured()},
      {"importBytes", import_bytes},
  };
}

// The user's own pick of an installed engine's folder, checked as an import
// source; a cancelled dialog answers null.
CommandResult live_engine_choose_folder(const CommandArgs&, CommandContext& context) {
  FileDialogOptions options;
  options.title = msg::text(msg::CHOOSE_FOLDER_TITLE);
  options.folder = true;
  const auto chosen = context.shell.pick_file(options);
  if (!chosen || chosen->empty()) return nlohmann::json(nullptr);
  const std::string shown = to_valid_utf8(chosen->string());
  std::error_code error;
  if (!fs::is_regular_file(*chosen / engine_layout::TRANSLATION_RECORD, error)) {
    return std::unexpected(msg::text(msg::NO_ENGINE_IN_FOLDER, shown));
  }
  if (auto usable = check_import_source(*chosen); !usable) {
    return std::unexpected(msg::text(msg::ENGINE_IN_FOLDER_UNUSABLE, usable.error()));
  }
  return nlohmann::json(shown);
}

CommandResult live_engine_install(const CommandArgs& args, CommandContext& context,
                                  const EngineSetupSettings& settings) {
  EngineSetupFlags& flags = engine_setup_flags();
  if (flags.busy.exchange(true)) return std::unexpected(msg::text(msg::ALREADY_RUNNING));
  BusyRelease release(flags.busy);
  flags.cancel.store(false);
  Shell& shell = context.shell;
  const EngineInstallSetup setup{
      .places = default_setup_places(),
      .downloads = engine_downloads(settings.downloads_file),
      .progress = [&shell](const nlohmann::ordered_json& payload) { shell.emit(ENGINE_PROGRESS_EVENT, payload); },
  };
  auto installed = run_engine_install(setup, flags.cancel, args.text("source"),
                                      args.optional_text("root"));
  if (!installed) return std::unexpected(std::move(installed.error()));
  return nlohmann::json(nullptr);
}

CommandResult live_engine_install_cancel(const CommandArgs&, CommandContext&) {
  engine_setup_flags().cancel.store(true);
  return nlohmann::json(nullptr);
}

}  // namespace

void register_engine_setup_commands(CommandRegistry& registry, EngineSetupSettings settings) {
  registry.add("live_engine_status", [settings](const CommandArgs& args, CommandContext&) {
    return live_engine_status(args, settings);
  });
  registry.add("live_engine_install", [settings](const CommandArgs& args, CommandContext& context) {
    return live_engine_install(args, context, settings);
  });
  registry.add("live_engine_install_cancel", live_engine_install_cancel);
  registry.add("live_engine_choose_folder", live_engine_choose_folder);
}

}  // namespace ardevo
