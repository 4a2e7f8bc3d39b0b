/*
 * Builds the open-dialog options for media files and runs the dialog through the shell.
 * media_picker_options turns the video, audio and image lists into four filters, with Media
 * holding all three in that order. pick_media_file sets the owner window, asks the shell for a
 * file and turns its answer into a UTF-8 path, an empty result on cancel, or an error message.
 */
#include "files/media_picker.h"

#include <algorithm>

#include "core/utf8_text.h"
#include "files/media_kind.h"
#include "files/messages.h"

namespace ardevo {

namespace msg = files_messages;

namespace {

std::vector<std::string> listed(std::span<const std::string_view> extensions) {
  return {extensions.begin(), extensions.end()};
}

// The image row lists "svg" right after "gif".
std::vector<std::string> image_filter_extensions() {
  std::vector<std::string> images = listed(image_extensions());
  // Erasing and then reinserting moves "svg" from the end of the list to just after "gif"; this
  // relies on "gif" being in the image list, as it is.
  std::erase(images, "svg");
  images.insert(std::find(images.begin(), images.end(), "gif") + 1, "svg");
  return images;
}

}  // namespace

FileDialogOptions media_picker_options() {
  const auto video = listed(video_extensions());
  const auto audio = listed(audio_extensions());
  const auto images = image_filter_extensions();
  // Media is built from the reordered image row, so its images appear in the same order as in the
  // Images filter.
  std::vector<std::string> media = video;
  media.insert(media.end(), audio.begin(), audio.end());
  media.insert(media.end(), images.begin(), images.end());

  FileDialogOptions options;
  options.title = msg::text(msg::PICKER_TITLE);
  options.filters = {{msg::text(msg::FILTER_MEDIA), media},
                     {msg::text(msg::FILTER_IMAGES), images},
                     {msg::text(msg::FILTER_AUDIO), audio},
                     {msg::text(msg::FILTER_VIDEO), video}};
  return options;
}

std::expected<std::optional<std::string>, std::string> pick_media_file(Shell& shell,
                                                                       std::string_view owner_window) {
  FileDialogOptions options = media_picker_options();
  options.owner_window = owner_window;
  const auto chosen = shell.pick_file(options);
  // An empty answer means the user cancelled, which succeeds with an empty optional rather than an
  // error.
  if (!chosen) return std::optional<std::string>{};
  // The shell answers local paths; anything else cannot be opened.
  if (chosen->empty() || !chosen->is_absolute()) {
    return std::unexpected(msg::text(msg::PICKED_PATH_UNRESOLVED));
  }
  // The path text passes through to_valid_utf8 before it is returned.
  return std::optional<std::string>(to_valid_utf8(chosen->string()));
}

}  // namespace ardevo
