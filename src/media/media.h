// The media and image tools: waveform data, keyframes and trimming, image
// conversion and saving, and the image-search upload.
#pragma once

#include <string>
#include <string_view>

namespace ardevo {

class CommandRegistry;

inline constexpr std::string_view LITTERBOX_ENDPOINT =
    "https://litterbox.catbox.moe/resources/internals/api.php";

// Where images for the image search are uploaded. The shipped program keeps
// the default; a test program points it at a local stand-in.
struct MediaSettings {
  std::string litterbox_url{LITTERBOX_ENDPOINT};
};

// get_audio_peaks, read_waveform_bytes, get_keyframes, trim_video,
// convert_image_file, save_image_file, save_image_bytes, upload_litterbox.
void register_media_commands(CommandRegistry& registry, MediaSettings settings = {});

}  // namespace ardevo
