/*
 * Registers four commands that connect webview requests to the study window and the dictionary.
 * Each handler turns a void success into a JSON null. Opening the window runs on the main thread.
 * The word lookup uses the process-wide cache.
 */
#include "core/command_table.h"
#include "shell/main_thread.h"
#include "youtube_study/dictionary.h"
#include "youtube_study/messages.h"
#include "youtube_study/study_window.h"
#include "youtube_study/youtube_study.h"

namespace ardevo {
namespace {

// Callers that return nothing on success still answer a value, a JSON null. An error's text is
// passed on unchanged.
CommandResult null_or_error(const std::expected<void, std::string>& done) {
  if (!done) return std::unexpected(done.error());
  return nlohmann::json(nullptr);
}

}  // namespace

void register_youtube_study_commands(CommandRegistry& registry, WindowDressing dress,
                                     YoutubeStudySettings settings) {
  registry.add("open_youtube_study_window",
               [dress](const CommandArgs& args, CommandContext& context) -> CommandResult {
                 const std::optional<std::string> url = args.optional_text("url");
                 Shell& shell = context.shell;
                 // The lambda captures shell and url by reference, so it relies on this call not
                 // returning before the lambda has run.
                 return null_or_error(run_on_main_and_wait(
                     shell, [&] { return open_youtube_study_window(shell, url, dress); }));
               },
               youtube_study_messages::OPEN_WINDOW_TASK_FAILED);
  registry.add("youtube_study_control", [](const CommandArgs& args, CommandContext& context) {
    return null_or_error(youtube_study_control(context.shell, args.json("command")));
  });
  registry.add("youtube_study_event", [](const CommandArgs& args, CommandContext& context) {
    return null_or_error(
        youtube_study_event(context.shell, context.origin.webview_label, args.json("payload")));
  });
  // The dictionary settings are moved into this closure, so settings.dictionary is left in a
  // moved-from state once registration returns.
  registry.add("lookup_english_word",
               [dictionary = std::move(settings.dictionary)](const CommandArgs& args,
                                                             CommandContext&) -> CommandResult {
                 return command_result(
                     lookup_english_word(args.text("word"), dictionary_cache(), dictionary));
               },
               youtube_study_messages::LOOKUP_TASK_FAILED);
}

}  // namespace ardevo
