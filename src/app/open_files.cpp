/*
 * Turns the command-line arguments of this start, or of a later second start, into a list of
 * openable paths. It stores that list in SharedStates under its lock and broadcasts "open-files"
 * with the same list; a page then pulls and clears the list with take_open_paths. setup_app also
 * routes ffmpeg progress to the shell and sets up the main window's title bar, and
 * register_shell_commands gathers every shell command registration.
 */
#include <filesystem>
#include <mutex>

#include "app/new_windows.h"
#include "app/shell_commands.h"
#include "app/start_up.h"
#include "app/titlebar.h"
#include "core/ascii.h"
#include "core/command_table.h"
#include "core/file_checks.h"
#include "core/shared_states.h"
#include "core/utf8_text.h"
#include "ffmpeg/ffmpeg.h"
#include "files/media_kind.h"

namespace ardevo {

// Every quote at either end is stripped, so ""clip.mp4"" gives clip.mp4, while quotes inside the
// text stay; a text made only of quotes becomes empty.
std::string_view trim_quotes(std::string_view text) {
  while (text.starts_with('"')) text.remove_prefix(1);
  while (text.ends_with('"')) text.remove_suffix(1);
  return text;
}

bool is_openable_path(std::string_view path) {
  // The txt branch is reached only when is_media_file fails; the extension comparison ignores
  // ASCII case, so an existing notes.TXT is accepted.
  if (is_media_file(path)) return true;
  if (!is_existing_regular_file(path)) return false;
  const auto extension = path_extension(path);
  return extension && equals_ignoring_ascii_case(*extension, "txt");
}

std::vector<std::string> collect_open_paths(const std::vector<std::string>& args,
                                            std::string_view working_directory) {
  const std::filesystem::path base(working_directory);
  std::vector<std::string> paths;
  // Starting at 1 means an argument list with zero or one element yields an empty result.
  for (std::size_t i = 1; i < args.size(); ++i) {
    // Whitespace is trimmed before quotes, so an argument like  "a.mp4"  with spaces around the
    // quotes still becomes a.mp4.
    const std::string_view trimmed = trim_quotes(trim_unicode_whitespace(args[i]));
    if (trimmed.empty()) continue;
    std::string candidate(trimmed);
    // The default empty working directory is not absolute, so setup_app's call keeps relative
    // paths as given; with base /work and clip.mp4 the candidate becomes /work/clip.mp4.
    if (base.is_absolute() && std::filesystem::path(candidate).is_relative()) {
      candidate = (base / candidate).string();
    }
    if (is_openable_path(candidate)) paths.push_back(std::move(candidate));
  }
  return paths;
}

void deliver_open_paths(Shell& shell, SharedStates& states, std::vector<std::string> paths) {
  // An empty list neither replaces the pending paths nor emits, so an earlier list not yet taken
  // survives.
  if (paths.empty()) return;
  // The payload is built before the move, because `paths` is moved into the shared state next.
  const nlohmann::json payload = paths;
  {
    std::scoped_lock guard(states.pending_open_paths.lock);
    // This assigns rather than appends: a list delivered earlier and not yet taken is replaced.
    states.pending_open_paths.paths = std::move(paths);
  }
  // The emit happens after the lock is released, so a page reacting to it can take the paths
  // without waiting on this lock.
  shell.emit("open-files", payload);
}

void setup_app(Shell& shell, SharedStates& states, const std::vector<std::string>& args) {
  // The shell lives as long as the process, and so does this callback.
  set_ffmpeg_progress_callback(
      [&shell](const nlohmann::json& payload) { emit_ffmpeg_progress(shell, payload); });
  if (shell.window_exists("main")) {
    apply_titlebar_theme(shell, "main", "dark", false);
    watch_titlebar_focus(shell, "main");
  }
  deliver_open_paths(shell, states, collect_open_paths(args));
}

void on_second_instance(Shell& shell, SharedStates& states, const SecondStart& start) {
  if (shell.window_exists("main")) {
    // Either request may fail (a window manager may refuse); the paths still go out.
    (void)shell.unminimize_window("main");
    (void)shell.focus_window("main");
  }
  // The second start's relative paths mean its own working directory, not
  // this process's.
  deliver_open_paths(shell, states, collect_open_paths(start.args, start.working_directory));
}

void register_open_files_commands(CommandRegistry& registry) {
  registry.add("take_open_paths", [](const CommandArgs&, CommandContext& context) -> CommandResult {
    std::vector<std::string> taken;
    {
      std::scoped_lock guard(context.states.pending_open_paths.lock);
      // Swapping leaves the pending list empty, so each delivered list is handed out at most once
      // and a second call answers [].
      taken.swap(context.states.pending_open_paths.paths);
    }
    return nlohmann::json(std::move(taken));
  });
}

void register_shell_commands(CommandRegistry& registry) {
  register_open_files_commands(registry);
  register_new_window_commands(registry);
  register_titlebar_commands(registry);
  register_external_url_commands(registry);
  register_allow_video_commands(registry);
}

}  // namespace ardevo
