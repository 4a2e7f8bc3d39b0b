// The upscale room: AI upscaling of images and videos with the downloaded
// engine, one job at a time. Other rooms use the command registration; the
// transcription reads UpscaleJobState's busy flag directly.
#pragma once

namespace ardevo {

class CommandRegistry;

// check_upscale_support, prepare_upscale_runtime, start_image_upscale,
// start_upscale, cancel_upscale.
void register_upscale_commands(CommandRegistry& registry);

}  // namespace ardevo
