// get_image_thumbnail, get_video_thumbnail and get_folder_preview_image. The
// command table runs them on a blocking worker; an exception stands for the
// task ending abnormally.
#include "core/command_table.h"
#include "files/thumbnails/thumbnail_messages.h"
#include "files/thumbnails/thumbnails.h"

namespace ardevo {
namespace {

namespace msg = thumbnail_messages;

// Runs a thumbnail task and turns its answer into JSON, or passes its error text through. An
// exception becomes THUMBNAIL_TASK_FAILED text that carries the exception's what().
template <typename Task>
CommandResult run_thumbnail_task(Task task) {
  try {
    auto answer = task();
    if (!answer) return std::unexpected(answer.error());
    return nlohmann::json(*answer);
  } catch (const std::exception& error) {
    return std::unexpected(msg::text(msg::THUMBNAIL_TASK_FAILED, error.what()));
  }
}

CommandResult get_image_thumbnail(const CommandArgs& args, CommandContext& context) {
  // Capturing args and context by reference is sound because run_thumbnail_task calls the lambda
  // before it returns.
  return run_thumbnail_task([&] { return make_image_thumbnail(context.shell, args.text("path")); });
}


CommandResult get_folder_preview_image(const CommandArgs& args, CommandContext& context) {
  return run_thumbnail_task([&] { return find_folder_preview(context.shell, args.text("path")); });
}

}  // namespace

// grab_frame is moved into the get_video_thumbnail handler, which then owns it for the registry's
// lifetime. The inner lambda only borrows it while one command runs.
void register_thumbnail_commands(CommandRegistry& registry, VideoFrameGrab grab_frame) {
  registry.add("get_image_thumbnail", get_image_thumbnail);
  registry.add("get_video_thumbnail",
               [grab_frame = std::move(grab_frame)](const CommandArgs& args, CommandContext& context) {
                 return run_thumbnail_task([&] {
                   return make_video_thumbnail(context.shell, args.text("path"), grab_frame);
                 });
               });
  registry.add("get_folder_preview_image", get_folder_preview_image);
}

}  // namespace ardevo
