#include <filesystem>

#include "app/shell_commands.h"
#include "app/shell_messages.h"
#include "core/command_table.h"
#include "core/file_checks.h"
#include "files/media_kind.h"
#include "shell/shell.h"

namespace ardevo {

void register_allow_video_commands(CommandRegistry& registry) {
  registry.add("allow_video", [](const CommandArgs& args, CommandContext& context) -> CommandResult {
    // The path is used as given: the page builds its asset URL from the same text.
    const std::string& path = args.text("path");
    if (!is_existing_regular_file(path)) return std::unexpected(text(shell_messages::FILE_NOT_FOUND));
    if (auto granted = context.shell.allow_file(path); !granted) {
      return std::unexpected(std::move(granted.error()));
    }
    // The neighbours (subtitles, the rest of a playlist) come with the file;
    // a refusal here leaves the file itself loadable.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) (void)context.shell.allow_directory(folder);
    // The file's version comes with the grant, so that a page can show a
    // picture under its version's address without asking for it first.
    return nlohmann::json(file_version(path));
  });
}

}  // namespace ardevo
