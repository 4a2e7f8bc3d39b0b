// Unpacks arbitrary bytes as an engine runtime archive, once as ZIP and once
// as .tar.gz: whatever the entries are, nothing may appear outside the
// destination folder (no staging folder left either), and no link inside it
// may lead out of it once the system resolves it through the other links.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "engine_setup/archive_extract.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace {

bool inside(const fs::path& path, const fs::path& folder) {
  const auto relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& root = ardevo::fuzzing::scratch_root("ardevo-fuzz-engine");
  const std::atomic<bool> cancel{false};
  for (const char* name : {"runtime.zip", "runtime.tar.gz"}) {
    const fs::path into = root / "into";
    const fs::path archive = root / name;
    std::error_code error;
    fs::remove_all(into, error);
    {
      std::ofstream out(archive, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
      if (!out) std::abort();
    }
    (void)ardevo::extract_archive(archive, into, cancel, std::uint64_t{64} << 20);
    fs::remove(archive, error);
    for (const auto& entry : fs::directory_iterator(root)) {
      if (entry.path() != into) std::abort();
    }
    if (!fs::exists(into)) continue;
    const fs::path real_into = fs::canonical(into);
    for (auto it = fs::recursive_directory_iterator(into); it != fs::recursive_directory_iterator(); ++it) {
      if (!it->is_symlink()) continue;
      // The system's own resolution, every link on the way followed; parts
      // that do not exist are taken as written. A loop resolves nowhere.
      const fs::path resolved = fs::weakly_canonical(it->path(), error);
      if (error) continue;
      if (!inside(resolved, real_into)) std::abort();
    }
  }
  return 0;
}
