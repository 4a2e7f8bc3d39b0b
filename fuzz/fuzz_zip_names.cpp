// Runs arbitrary entry names through the ZIP name rules: whatever they
// accept must stay below the extract folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "files/zip_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const auto parts = ardevo::safe_entry_components(name);
  if (!parts) return 0;
  if (name.empty() || name.front() == '/' || name.front() == '\\' ||
      name.find('\0') != std::string_view::npos) {
    std::abort();
  }
  for (const auto& part : *parts) {
    if (part.empty() || part == "." || part == ".." ||
        part.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
      std::abort();
    }
  }
  return 0;
}
