/*
 * Registers the command that hands a page's address to the system's browser, after trimming
 * Unicode whitespace around it and requiring a plain http or https prefix. On success it answers
 * JSON null.
 */
#include "app/shell_commands.h"
#include "app/shell_messages.h"
#include "core/command_table.h"
#include "core/utf8_text.h"
#include "shell/shell.h"

namespace ardevo {

void register_external_url_commands(CommandRegistry& registry) {
  registry.add("open_external_url",
               [](const CommandArgs& args, CommandContext& context) -> CommandResult {
                 const std::string_view url = trim_unicode_whitespace(args.text("url"));
                 // Byte for byte: an upper-case scheme is not a web address here.
                 if (!url.starts_with("https://") && !url.starts_with("http://")) {
                   return std::unexpected(shell_messages::invalid_url());
                 }
                 // The browser's failure text is wrapped into the shell's own message rather than
                 // passed on bare.
                 if (auto opened = context.shell.open_with_system(url); !opened) {
                   return std::unexpected(shell_messages::browser_open_failed(opened.error()));
                 }
                 return nlohmann::json(nullptr);
               });
}

}  // namespace ardevo
