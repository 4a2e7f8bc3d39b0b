// Unpacks arbitrary bytes as a downloaded ffmpeg build archive into a scratch
// runtime folder: whatever the entries are called, only the three tools may
// land there, executable, and nothing else may be left behind.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "ffmpeg/build_unpack.h"

namespace fs = std::filesystem;

namespace {

const fs::path& scratch_root() {
  static const fs::path root = [] {
    std::string pattern = (fs::temp_directory_path() / "ardevo-fuzz-unpack-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return fs::path(pattern);
  }();
  static const bool removed_at_exit = std::atexit([] {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }) == 0;
  (void)removed_at_exit;
  return root;
}

bool is_tool_name(const std::string& name) {
  return name == "ffmpeg" || name == "ffprobe" || name == "ffplay";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& root = scratch_root();
  const fs::path runtime = root / "runtime";
  const fs::path archive = root / "build.tar";
  std::error_code error;
  fs::remove_all(runtime, error);
  fs::create_directories(runtime);
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) std::abort();
  }

  const auto unpacked = ardevo::unpack_ffmpeg_build(archive, runtime);

  if (fs::exists(archive)) std::abort();
  bool has_ffmpeg = false;
  bool has_any = false;
  for (const auto& entry : fs::directory_iterator(root)) {
    if (entry.path() != runtime) std::abort();
  }
  for (const auto& entry : fs::directory_iterator(runtime)) {
    const std::string name = entry.path().filename().string();
    if (!is_tool_name(name) || !entry.is_regular_file() || entry.is_symlink() ||
        access(entry.path().c_str(), X_OK) != 0) {
      std::abort();
    }
    has_any = true;
    has_ffmpeg = has_ffmpeg || name == "ffmpeg";
  }
  if (unpacked ? !has_ffmpeg : has_any) std::abort();
  return 0;
}
