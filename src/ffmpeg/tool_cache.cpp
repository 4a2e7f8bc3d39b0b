// ffmpeg and ffprobe as last located, kept in the ffmpeg-ready state: a
// "-version" probe costs about as much as a small ffmpeg job, so it runs once
// per run and again only when the located file is no longer the same file.
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "core/shared_states.h"
#include "ffmpeg/ffmpeg.h"
#include "ffmpeg/ffmpeg_messages.h"
#include "ffmpeg/provisioning.h"
#include "platform/process.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
namespace msg = ffmpeg_messages;

using ToolSlot = std::optional<LocatedTool> FfmpegReady::*;
using ToolFinder = std::optional<fs::path> (*)();

// The file that starting `program` runs now, if it is a runnable file.
std::optional<LocatedTool> identify(const fs::path& program) {
  auto file = find_on_path(program.string());
  struct stat info{};
  if (!file || ::stat(file->c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      ::access(file->c_str(), X_OK) != 0) {
    return std::nullopt;
  }
  return LocatedTool{.program = program,
                     .device = static_cast<std::uint64_t>(info.st_dev),
                     .inode = static_cast<std::uint64_t>(info.st_ino),
                     .changed_ns = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 +
                                   info.st_ctim.tv_nsec};
}

std::optional<fs::path> locate(FfmpegReady& ready, ToolSlot slot, ToolFinder find_working) {
  std::optional<LocatedTool> cached;
  {
    std::scoped_lock guard(ready.lock);
    cached = ready.*slot;
  }
  if (cached && identify(cached->program) == cached) return cached->program;

  // The probes run without the lock; two callers may both probe, and the
  // later one's answer is kept.
  auto found = find_working();
  std::optional<LocatedTool> located = found ? identify(*found) : std::nullopt;
  std::scoped_lock guard(ready.lock);
  ready.*slot = located;
  return found;
}

void forget_located_tools(FfmpegReady& ready) {
  std::scoped_lock guard(ready.lock);
  ready.ffmpeg.reset();
  ready.ffprobe.reset();
}

}  // namespace

std::optional<fs::path> locate_ffmpeg(FfmpegReady& ready) {
  return locate(ready, &FfmpegReady::ffmpeg, find_working_ffmpeg);
}

std::optional<fs::path> locate_ffprobe(FfmpegReady& ready) {
  return locate(ready, &FfmpegReady::ffprobe, find_working_ffprobe);
}

fs::path ffmpeg_program(FfmpegReady& ready) {
  if (auto located = locate_ffmpeg(ready)) return *located;
  return resolve_ffmpeg_path();
}

std::expected<FfmpegTools, std::string> ensure_ffmpeg_tools(FfmpegReady& ready) {
  auto ffmpeg = locate_ffmpeg(ready);
  if (!ffmpeg) {
    auto installed = ensure_ffmpeg_installed(ffmpeg_source(ready));
    if (!installed) return std::unexpected(msg::text(msg::SETUP_FAILED, installed.error()));
    // The new copies come first in the search order, ffprobe included.
    forget_located_tools(ready);
    ffmpeg = locate_ffmpeg(ready);
    if (!ffmpeg) return std::unexpected(msg::text(msg::FFMPEG_NOT_FOUND));
  }
  return FfmpegTools{std::move(*ffmpeg), locate_ffprobe(ready)};
}

}  // namespace ardevo
