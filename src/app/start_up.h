// The setup hook, the second-start callback and the hand-over of paths given
// on the command line to the pages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/app_host.h"

namespace ardevo {

class CommandRegistry;
struct SharedStates;

// Runs once on the main thread after the configured windows exist.
void setup_app(Shell& shell, SharedStates& states, const std::vector<std::string>& args);
// A second start of the program handed its arguments over.
void on_second_instance(Shell& shell, SharedStates& states, const SecondStart& start);

// The accepted paths of an argument list, skipping its first element. With an
// absolute working directory, relative paths are resolved against it.
std::vector<std::string> collect_open_paths(const std::vector<std::string>& args,
                                            std::string_view working_directory = {});
// The text without every leading and every trailing double quote.
std::string_view trim_quotes(std::string_view text);
// A media file by extension, or an existing regular file with extension txt.
bool is_openable_path(std::string_view path);
// Stores a non-empty list in PendingOpenPaths and broadcasts "open-files".
void deliver_open_paths(Shell& shell, SharedStates& states, std::vector<std::string> paths);

// take_open_paths.
void register_open_files_commands(CommandRegistry& registry);
// Every command of the shell itself: take_open_paths, open_in_new_window,
// take_window_open_path, sync_titlebar_color_command, open_external_url and
// allow_video.
void register_shell_commands(CommandRegistry& registry);

}  // namespace ardevo
