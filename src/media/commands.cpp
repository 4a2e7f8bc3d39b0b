#include <exception>

#include "core/command_table.h"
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

using TaskFailure = std::string (*)(std::string_view);

// Runs a command's work; an exception escaping it is the task failing and
// gets the command's own task-failure message.
template <typename Work>
CommandResult run_guarded(Work&& work, TaskFailure task_failed) {
  try {
    return work();
  } catch (const std::exception& error) {
    return std::unexpected(task_failed(error.what()));
  }
}

CommandResult null_or_error(std::expected<void, std::string>&& result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return nlohmann::json(nullptr);
}

CommandResult get_audio_peaks(const CommandArgs& args, CommandContext&) {
  const std::uint64_t peak_count = args.u64("peakCount");
  if (peak_count == 0 || peak_count > MAX_PEAK_COUNT) {
    return std::unexpected(media_text::invalid_waveform_resolution());
  }
  return run_guarded(
      [&]() -> CommandResult {
        auto peaks =
            waveform_peaks_blocking(args.text("path"), static_cast<std::size_t>(peak_count));
        if (!peaks) return std::unexpected(std::move(peaks.error()));
        return nlohmann::json(*peaks);
      },
      media_text::waveform_task_failed);
}

CommandResult read_waveform_bytes(const CommandArgs& args, CommandContext&) {
  const std::uint64_t max_bytes = args.u64("maxBytes");
  if (max_bytes == 0 || max_bytes > MAX_WAVEFORM_BYTES) {
    return std::unexpected(media_text::invalid_waveform_size_limit());
  }
  return run_guarded(
      [&]() -> CommandResult {
        auto bytes = read_waveform_blocking(args.text("path"), max_bytes);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        return RawAnswer{std::move(*bytes)};
      },
      media_text::waveform_read_task_failed);
}

CommandResult get_keyframes(const CommandArgs& args, CommandContext&) {
  return run_guarded(
      [&]() -> CommandResult {
        auto times = keyframes_blocking(args.text("path"));
        if (!times) return std::unexpected(std::move(times.error()));
        return nlohmann::json(*times);
      },
      media_text::keyframe_task_failed);
}

CommandResult trim_video(const CommandArgs& args, CommandContext&) {
  return run_guarded(
      [&] {
        return null_or_error(trim_blocking(args.text("input"), args.text("output"),
                                           args.number("start"), args.number("end")));
      },
      media_text::trim_task_failed);
}

CommandResult convert_image_file(const CommandArgs& args, CommandContext&) {
  return run_guarded(
      [&] {
        return null_or_error(convert_image_blocking(args.text("input"), args.text("output"),
                                                    args.text("format"), args.u32("quality")));
      },
      media_text::image_conversion_task_failed);
}

CommandResult save_image_data(const std::string& path, std::span<const std::uint8_t> bytes) {
  return run_guarded([&] { return null_or_error(save_image_blocking(path, bytes)); },
                     media_text::image_save_task_failed);
}

CommandResult save_image_file(const CommandArgs& args, CommandContext&) {
  return save_image_data(args.text("path"), args.byte_list("data"));
}

CommandResult save_image_bytes(const CommandArgs& args, CommandContext&) {
  if (!args.body_is_raw()) return std::unexpected(media_text::invalid_image_data_format());
  const auto path = decode_save_path_header(args.header("X-Path"));
  if (!path) return std::unexpected(media_text::no_save_location());
  return save_image_data(*path, args.raw_body());
}

CommandResult upload_litterbox(const CommandArgs& args, CommandContext&) {
  if (!args.body_is_raw()) return std::unexpected(media_text::upload_body_not_raw());
  auto address = upload_litterbox_blocking(args.raw_body(), args.header("X-Filename"));
  if (!address) return std::unexpected(std::move(address.error()));
  return nlohmann::json(std::move(*address));
}

}  // namespace

void register_media_commands(CommandRegistry& registry) {
  registry.add("get_audio_peaks", get_audio_peaks);
  registry.add("read_waveform_bytes", read_waveform_bytes);
  registry.add("get_keyframes", get_keyframes);
  registry.add("trim_video", trim_video);
  registry.add("convert_image_file", convert_image_file);
  registry.add("save_image_file", save_image_file);
  registry.add("save_image_bytes", save_image_bytes);
  registry.add("upload_litterbox", upload_litterbox);
}

}  // namespace ardevo
