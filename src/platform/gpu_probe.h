// Whether this machine has a GPU that the Vulkan-based engines (the upscaler,
// the GPU transcription program) can use.
#pragma once

namespace ardevo {

// Loads the Vulkan loader (libvulkan.so.1) and answers true when it lists a
// physical device whose type is not CPU. Slow (the loader reads every driver):
// never call it on the main thread without the cache below.
bool probe_vulkan_gpu();

// probe_vulkan_gpu() for this process: taken once, on first use; later calls
// only read it.
bool gpu_present();

}  // namespace ardevo
