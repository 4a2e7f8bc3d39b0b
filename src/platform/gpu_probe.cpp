/*
 * Lists GPU names by loading the Vulkan loader at run time with dlopen; without it the list is
 * empty. It creates a minimal 1.0 instance, enumerates the physical devices and keeps the names of
 * non-CPU ones, then destroys the instance. The unique_ptr closes the library on every return
 * path. gpu_present keeps the probe's outcome in a function-local static.
 */
#include "platform/gpu_probe.h"

#define VK_NO_PROTOTYPES
#include <dlfcn.h>
#include <vulkan/vulkan_core.h>

#include <cstring>
#include <memory>
#include <vector>

namespace ardevo {
namespace {

struct LibraryCloser {
  void operator()(void* library) const { dlclose(library); }
};
using Library = std::unique_ptr<void, LibraryCloser>;

template <typename Function>
Function instance_function(PFN_vkGetInstanceProcAddr get, VkInstance instance, const char* name) {
  // Entry points from vkGetInstanceProcAddr must be cast to their real signature; a null instance
  // is used for global ones such as vkCreateInstance.
  return reinterpret_cast<Function>(get(instance, name));
}

}  // namespace

std::vector<std::string> vulkan_gpu_names() {
  std::vector<std::string> names;
  Library library(dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL));
  if (!library) return names;
  auto get = reinterpret_cast<PFN_vkGetInstanceProcAddr>(
      dlsym(library.get(), "vkGetInstanceProcAddr"));
  if (!get) return names;
  auto create = instance_function<PFN_vkCreateInstance>(get, nullptr, "vkCreateInstance");
  if (!create) return names;

  VkApplicationInfo application{};
  application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  application.pApplicationName = "ardevo-gpu-probe";
  application.apiVersion = VK_API_VERSION_1_0;
  VkInstanceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  info.pApplicationInfo = &application;
  VkInstance instance = VK_NULL_HANDLE;
  if (create(&info, nullptr, &instance) != VK_SUCCESS) return names;

  auto destroy = instance_function<PFN_vkDestroyInstance>(get, instance, "vkDestroyInstance");
  auto enumerate = instance_function<PFN_vkEnumeratePhysicalDevices>(
      get, instance, "vkEnumeratePhysicalDevices");
  auto properties_of = instance_function<PFN_vkGetPhysicalDeviceProperties>(
      get, instance, "vkGetPhysicalDeviceProperties");
  std::uint32_t count = 0;
  // The first call asks only for the count; zero devices skips the listing.
  if (enumerate && properties_of && enumerate(instance, &count, nullptr) == VK_SUCCESS &&
      count > 0) {
    std::vector<VkPhysicalDevice> devices(count);
    const VkResult listed = enumerate(instance, &count, devices.data());
    // VK_INCOMPLETE still fills the array, and count then holds how many were written, hence the
    // resize.
    if (listed == VK_SUCCESS || listed == VK_INCOMPLETE) {
      devices.resize(count);
      for (VkPhysicalDevice device : devices) {
        VkPhysicalDeviceProperties properties{};
        properties_of(device, &properties);
        // A software rasteriser (lavapipe, SwiftShader) is no GPU.
        if (properties.deviceType != VK_PHYSICAL_DEVICE_TYPE_CPU) {
          // deviceName is a fixed array; strnlen bounds the copy at its size even without a
          // terminator.
          names.emplace_back(properties.deviceName, strnlen(properties.deviceName, VK_MAX_PHYSICAL_DEVICE_NAME_SIZE));
        }
      }
    }
  }
  if (destroy) destroy(instance, nullptr);
  return names;
}

bool probe_vulkan_gpu() { return !vulkan_gpu_names().empty(); }

bool gpu_present() {
  // The language serialises initialisation of a function-local static, so concurrent first calls
  // run the probe once.
  static const bool present = probe_vulkan_gpu();
  return present;
}

}  // namespace ardevo
