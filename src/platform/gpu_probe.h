// Whether this machine has a GPU that the Vulkan-based engines (the upscaler,
// the GPU transcription program) can use.
#pragma once

#include <optional>
#include <string_view>

namespace ardevo {

// The environment variable that replaces the probe: "present" or "absent".
inline constexpr const char* GPU_PROBE_ENV = "ARDEVO_GPU_PROBE";

// The decision a GPU_PROBE_ENV value forces; none for any other value.
std::optional<bool> gpu_probe_override(std::string_view value);

// Loads the Vulkan loader (libvulkan.so.1) and answers true when it lists a
// physical device whose type is not CPU. Slow (the loader reads every driver):
// never call it on the main thread without the cache below.
bool probe_vulkan_gpu();

// The decision for this process: GPU_PROBE_ENV when it forces one, else
// probe_vulkan_gpu(). Taken once, on first use; later calls only read it.
bool gpu_present();

}  // namespace ardevo
