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

#include "scratch_folder.h"

#include "ffmpeg/build_unpack.h"

namespace fs = std::filesystem;

namespace {

bool is_tool_name(const std::string& name) {
  return name == "ffmpeg" || name == "ffprobe" || name == "ffplay";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& root = ardevo::fuzzing::scratch_root("ardevo-fuzz-unpack");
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
