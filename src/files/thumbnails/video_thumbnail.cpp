// Video thumbnails: one cached 160-pixel-wide frame per video.
#include <system_error>

#include "core/file_checks.h"
#include "files/media_kind.h"
#include "files/thumbnails/thumbnail_cache.h"
#include "files/thumbnails/thumbnail_messages.h"
#include "files/thumbnails/thumbnails.h"
#include "shell/shell.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
namespace msg = thumbnail_messages;

// Grabs into a fresh name and renames over `target`, so a concurrent request
// never answers a half-written frame.
std::expected<void, std::string> grab_into(const VideoFrameGrab& grab_frame,
                                           const std::string& video, const fs::path& target) {
  const fs::path partial = render_path_beside(target);
  auto grabbed = grab_frame(video, partial);
  std::error_code error;
  if (grabbed) fs::rename(partial, target, error);
  if (!grabbed || error) {
    fs::remove(partial, error);
    if (!grabbed) return grabbed;
    return std::unexpected(msg::text(msg::CANNOT_WRITE_THUMBNAIL, msg::os_error_text(error)));
  }
  return {};
}

}  // namespace

std::expected<std::string, std::string> make_video_thumbnail(Shell& shell,
                                                             const std::string& path,
                                                             const VideoFrameGrab& grab_frame) {
  // Only regular files reach the frame grab: a pipe named like a video would hold
  // the worker until the time limit.
  if (!is_existing_regular_file(path)) return std::unexpected(msg::text(msg::VIDEO_NOT_FOUND));
  auto extension = path_extension(path);
  if (!extension || !is_video_extension(*extension)) {
    return std::unexpected(msg::text(msg::NOT_A_VIDEO));
  }
  auto stamp = read_file_stamp(path);
  if (!stamp) {
    return std::unexpected(msg::text(msg::CANNOT_READ_FILE_INFO, msg::os_error_text(stamp.error())));
  }
  const fs::path folder = video_thumbs_dir();
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    return std::unexpected(msg::text(msg::CANNOT_CREATE_CACHE_FOLDER, msg::os_error_text(error)));
  }
  const fs::path target = folder / (thumbnail_cache_key(path, *stamp) + ".jpg");

  if (!is_usable_cache_file(target)) {
    fs::remove_all(target, error);
    if (auto grabbed = grab_into(grab_frame, path, target); !grabbed) {
      return std::unexpected(grabbed.error());
    }
  }
  if (auto allowed = shell.allow_file(target); !allowed) return std::unexpected(allowed.error());
  return target.string();
}

}  // namespace ardevo
