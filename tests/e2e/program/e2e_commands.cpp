/*
 * Registers the test program's extra commands: one emits numbered events from a worker, one emits
 * an event with any payload, and one opens a window whose web view has its own label. Registration
 * also adds the dialog and save-hold commands. e2e_command_names gathers all six names once, and
 * grant_e2e_commands gives each of them the grant held by take_open_paths.
 */
#include "e2e/program/e2e_commands.h"

#include <algorithm>
#include <array>

#include "e2e/program/e2e_dialogs.h"
#include "e2e/program/save_hold.h"
#include "shell/shell.h"

namespace ardevo {
namespace {

constexpr std::array<ArgSpec, 2> kEmitArgs = {{{"event", ArgKind::text}, {"count", ArgKind::u64}}};
constexpr CommandSpec kEmitFromWorker = {"e2e_emit_from_worker", RunMode::async, kEmitArgs};

// Emits one event with any payload to every window, as the back end's rooms do.
constexpr std::array<ArgSpec, 2> kEmitEventArgs = {{{"event", ArgKind::text}, {"payload", ArgKind::json_value}}};
constexpr CommandSpec kEmitEvent = {"e2e_emit_event", RunMode::sync, kEmitEventArgs};

constexpr std::array<ArgSpec, 3> kOpenWindowArgs = {
    {{"label", ArgKind::text}, {"webviewLabel", ArgKind::text}, {"url", ArgKind::text}}};
constexpr CommandSpec kOpenWindow = {"e2e_open_window", RunMode::sync, kOpenWindowArgs};

}  // namespace

std::span<const std::string_view> e2e_command_names() {
  static const auto names = [] {
    // Slots 0 to 3 hold these three names and the save-hold name, and the two dialog names fill
    // slots 4 and 5, so the size 6 must change whenever either list changes.
    std::array<std::string_view, 6> all = {kEmitFromWorker.name, kOpenWindow.name, kEmitEvent.name,
                                           save_hold_command_name()};
    const auto dialogs = e2e_dialog_command_names();
    std::copy(dialogs.begin(), dialogs.end(), all.begin() + 4);
    return all;
  }();
  return names;
}

void grant_e2e_commands(AccessTable& access) {
  const auto app_windows = access.grants_for("take_open_paths");
  // Without a take_open_paths grant there is nothing to copy, so no test command gets a grant.
  if (app_windows.empty()) return;
  const Grant grant = app_windows.front();
  for (std::string_view name : e2e_command_names()) access.add_grant(std::string(name), grant);
}

void register_e2e_commands(CommandRegistry& registry) {
  register_e2e_dialog_commands(registry);
  register_save_hold(registry);
  // Emits `count` events {index} from the task's worker thread, then answers.
  registry.add_custom(kEmitFromWorker, [](const CommandArgs& args, CommandContext& context) -> CommandResult {
    const std::string& event = args.text("event");
    const std::uint64_t count = args.u64("count");
    for (std::uint64_t index = 0; index < count; ++index) {
      context.shell.emit(event, {{"index", index}});
    }
    return nlohmann::json(nullptr);
  });
  registry.add_custom(kEmitEvent, [](const CommandArgs& args, CommandContext& context) -> CommandResult {
    // The payload reaches emit as ordered_json by being dumped and parsed again.
    context.shell.emit(args.text("event"), nlohmann::ordered_json::parse(args.json("payload").dump()));
    return nlohmann::json(nullptr);
  });
  // Opens a window whose web view has its own label, on any page address.
  registry.add_custom(kOpenWindow, [](const CommandArgs& args, CommandContext& context) -> CommandResult {
    WindowSpec spec;
    spec.label = args.text("label");
    spec.webview_label = args.text("webviewLabel");
    spec.page = args.text("url");
    spec.title = spec.label;
    auto created = context.shell.create_window(spec);
    // A failed window creation becomes this command's error, and success answers null.
    if (!created) return std::unexpected(created.error());
    return nlohmann::json(nullptr);
  });
}

}  // namespace ardevo
