// Whether this machine has a GPU that the Vulkan-based engines (the upscaler,
// the GPU transcription program) can use.
#pragma once

#include <string>
#include <vector>

namespace ardevo {

// Loads the Vulkan loader (libvulkan.so.1) and answers the names of the
// physical devices whose type is not CPU; none when there is no loader. Slow
// (the loader reads every driver): never call it on the main thread.
std::vector<std::string> vulkan_gpu_names();

// Whether vulkan_gpu_names() lists any device.
bool probe_vulkan_gpu();

// probe_vulkan_gpu() for this process: taken once, on first use; later calls
// only read it.
bool gpu_present();

}  // namespace ardevo
