// The media and image tools: waveform data, keyframes and trimming, image
// conversion and saving, and the image-search upload.
#pragma once

namespace ardevo {

class CommandRegistry;

// get_audio_peaks, read_waveform_bytes, get_keyframes, trim_video,
// convert_image_file, save_image_file, save_image_bytes, upload_litterbox.
void register_media_commands(CommandRegistry& registry);

}  // namespace ardevo
