// The media tools' commands in the command table; each declares the message
// its task fails with.
#include "core/command_table.h"
#include "core/shared_states.h"
#include "media/image_convert.h"
#include "media/image_save.h"
#include "media/keyframes.h"
#include "media/litterbox_upload.h"
#include "media/media.h"
#include "media/media_messages.h"
#include "media/trim.h"
#include "media/waveform.h"

namespace ardevo {
namespace {

// peakCount must be between 1 and MAX_PEAK_COUNT, and it is cast to size_t only after this check.
CommandResult get_audio_peaks(const CommandArgs& args, CommandContext& context) {
  const std::uint64_t peak_count = args.u64("peakCount");
  if (peak_count == 0 || peak_count > MAX_PEAK_COUNT) {
    return std::unexpected(text(media_text::INVALID_WAVEFORM_RESOLUTION));
  }
  return command_result(waveform_peaks_blocking(context.states.ffmpeg_ready, args.text("path"),
                                                 static_cast<std::size_t>(peak_count)));
}

CommandResult read_waveform_bytes(const CommandArgs& args, CommandContext&) {
  const std::uint64_t max_bytes = args.u64("maxBytes");
  // maxBytes must be between 1 and MAX_WAVEFORM_BYTES.
  if (max_bytes == 0 || max_bytes > MAX_WAVEFORM_BYTES) {
    return std::unexpected(text(media_text::INVALID_WAVEFORM_SIZE_LIMIT));
  }
  auto bytes = read_waveform_blocking(args.text("path"), max_bytes);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // The bytes are answered as a RawAnswer rather than as JSON.
  return RawAnswer{std::move(*bytes)};
}

CommandResult get_keyframes(const CommandArgs& args, CommandContext& context) {
  // These commands pass the shared ffmpeg_ready state to their blocking helpers, and
  // command_result converts each helper's result.
  return command_result(keyframes_blocking(context.states.ffmpeg_ready, args.text("path")));
}

CommandResult trim_video(const CommandArgs& args, CommandContext& context) {
  return command_result(trim_blocking(context.states.ffmpeg_ready, args.text("input"),
                                      args.text("output"), args.number("start"), args.number("end")));
}

CommandResult convert_image_file(const CommandArgs& args, CommandContext& context) {
  return command_result(convert_image_blocking(context.states.ffmpeg_ready, args.text("input"),
                                               args.text("output"), args.text("format"),
                                               args.u32("quality")));
}

CommandResult save_image_file(const CommandArgs& args, CommandContext&) {
  // This form takes the image as a JSON byte list. save_image_bytes instead takes a raw body with
  // the path in the X-Path header.
  return command_result(save_image_blocking(args.text("path"), args.byte_list("data")));
}

CommandResult save_image_bytes(const CommandArgs& args, CommandContext&) {
  if (!args.body_is_raw()) return std::unexpected(text(media_text::INVALID_IMAGE_DATA_FORMAT));
  const auto path = decode_save_path_header(args.header("X-Path"));
  // A header that gives no decodable path fails with NO_SAVE_LOCATION before anything is written.
  if (!path) return std::unexpected(text(media_text::NO_SAVE_LOCATION));
  return command_result(save_image_blocking(*path, args.raw_body()));
}

CommandResult upload_litterbox(const CommandArgs& args, const MediaSettings& settings) {
  // The body must be raw. The X-Filename header is passed through unchanged, and the returned
  // address is answered as a JSON string.
  if (!args.body_is_raw()) return std::unexpected(text(media_text::UPLOAD_BODY_NOT_RAW));
  auto address = upload_litterbox_blocking(args.raw_body(), args.header("X-Filename"), settings.litterbox_url);
  if (!address) return std::unexpected(std::move(address.error()));
  return nlohmann::json(std::move(*address));
}

}  // namespace

void register_media_commands(CommandRegistry& registry, MediaSettings settings) {
  using namespace media_text;
  // Each registration names the message its task fails with. Both image-save commands share
  // IMAGE_SAVE_TASK_FAILED.
  registry.add("get_audio_peaks", get_audio_peaks, WAVEFORM_TASK_FAILED);
  registry.add("read_waveform_bytes", read_waveform_bytes, WAVEFORM_READ_TASK_FAILED);
  registry.add("get_keyframes", get_keyframes, KEYFRAME_TASK_FAILED);
  registry.add("trim_video", trim_video, TRIM_TASK_FAILED);
  registry.add("convert_image_file", convert_image_file, IMAGE_CONVERSION_TASK_FAILED);
  registry.add("save_image_file", save_image_file, IMAGE_SAVE_TASK_FAILED);
  registry.add("save_image_bytes", save_image_bytes, IMAGE_SAVE_TASK_FAILED);
  // The closure copies the settings. This command is registered without a task-failure message.
  registry.add("upload_litterbox", [settings](const CommandArgs& args, CommandContext&) {
    return upload_litterbox(args, settings);
  });
}

}  // namespace ardevo
