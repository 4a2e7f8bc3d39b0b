// get_image_thumbnail, get_video_thumbnail and get_folder_preview_image. The
// command table runs them on a blocking worker; an exception stands for the
// task ending abnormally and fails with THUMBNAIL_TASK_FAILED.
#include "core/command_table.h"
#include "core/shared_states.h"
#include "files/thumbnails/thumbnail_messages.h"
#include "files/thumbnails/thumbnails.h"

namespace ardevo {
namespace {

namespace msg = thumbnail_messages;

CommandResult get_image_thumbnail(const CommandArgs& args, CommandContext& context) {
  return command_result(make_image_thumbnail(context.shell, args.text("path")));
}


CommandResult get_folder_preview_image(const CommandArgs& args, CommandContext& context) {
  return command_result(find_folder_preview(context.shell, args.text("path")));
}

}  // namespace

void register_thumbnail_commands(CommandRegistry& registry, VideoFrameGrab grab_frame) {
  registry.add("get_image_thumbnail", get_image_thumbnail, msg::THUMBNAIL_TASK_FAILED);
  registry.add(
      "get_video_thumbnail",
      [grab_frame = std::move(grab_frame)](const CommandArgs& args, CommandContext& context) {
        return command_result(make_video_thumbnail(context.shell, context.states.ffmpeg_ready,
                                                 args.text("path"), grab_frame));
      },
      msg::THUMBNAIL_TASK_FAILED);
  registry.add("get_folder_preview_image", get_folder_preview_image, msg::THUMBNAIL_TASK_FAILED);
}

}  // namespace ardevo
