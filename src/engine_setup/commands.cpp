/*
 * Registers the engine setup commands: a status report, an install that only one caller can run at
 * a time, and a cancel that only raises the cancel flag the running install reads. The busy and
 * cancel flags come from engine_setup_flags() and are shared by all three, and each registered
 * lambda holds its own copy of the settings.
 */
#include <utility>

#include "core/command_table.h"
#include "engine_setup/engine_setup.h"
#include "engine_setup/install_job.h"
#include "engine_setup/messages.h"
#include "core/utf8_text.h"
#include "shell/shell.h"

namespace ardevo {
namespace {

namespace msg = engine_messages;

// Clears the busy flag however the installation ends.
class BusyRelease {
 public:
  explicit BusyRelease(std::atomic<bool>& busy) : busy_(busy) {}
  // Runs on every return path of the install, error returns included, so a failed install never
  // leaves the busy flag set.
  ~BusyRelease() { busy_.store(false); }
  BusyRelease(const BusyRelease&) = delete;
  BusyRelease& operator=(const BusyRelease&) = delete;

 private:
  std::atomic<bool>& busy_;
};

CommandResult live_engine_status(const CommandArgs& args, const EngineSetupSettings& settings) {
  const auto root = args.optional_text("root");
  const EngineSetupPlaces places = default_setup_places();
  // Installed needs both a known engine root and a readable installation there; the sibling folder
  // is probed only when nothing is installed, so quenlitFolder stays null otherwise.
  const bool installed = places.engine_root && read_engine_installation(*places.engine_root);
  nlohmann::json sibling = nullptr;
  // What an import from the sibling folder would copy; 0 when it cannot be
  // counted within the walk's bound (the page then names the download size).
  std::uint64_t import_bytes = 0;
  if (!installed) {
    if (auto found = probe_engine_status(root, places)) {
      sibling = to_valid_utf8(found->string());
      import_bytes = engine_import_bytes(*found).value_or(0);
    }
  }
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

CommandResult live_engine_install(const CommandArgs& args, CommandContext& context,
                                  const EngineSetupSettings& settings) {
  EngineSetupFlags& flags = engine_setup_flags();
  // The exchange claims the flag in one step: a second caller sees true and is refused before its
  // guard exists, so it cannot clear the first run's flag.
  if (flags.busy.exchange(true)) return std::unexpected(msg::text(msg::ALREADY_RUNNING));
  BusyRelease release(flags.busy);
  // Reset only after the claim, so a cancel left over from an earlier run does not stop this one.
  flags.cancel.store(false);
  Shell& shell = context.shell;
  // The progress callback holds the shell by reference, so it must not be kept beyond this call.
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
}

}  // namespace ardevo
