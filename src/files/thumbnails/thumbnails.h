// Thumbnails of the file browser: image thumbnails and video frames kept in
// the cache folder, and the picture of a folder tile.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace ardevo {

class CommandRegistry;
class Shell;
struct FfmpegReady;

// Writes one frame of a video as a JPEG file at the output path, whose folder
// exists; its failure is the message the user sees. The media tools provide
// it, so this room needs no video decoder of its own.
using VideoFrameGrab = std::function<std::expected<void, std::string>(
    FfmpegReady& ready, const std::filesystem::path& video, const std::filesystem::path& output)>;

// Adds get_image_thumbnail, get_video_thumbnail and get_folder_preview_image.
void register_thumbnail_commands(CommandRegistry& registry, VideoFrameGrab grab_frame);

// The path of a cached JPEG thumbnail (at most 320 x 320) of a JPEG, PNG,
// WebP or GIF file, made on first request and allowed in the asset scope.
std::expected<std::string, std::string> make_image_thumbnail(Shell& shell,
                                                             const std::string& path);
// The path of a cached 160-pixel-wide JPEG frame of a video, allowed in the
// asset scope; the frame is made by `grab_frame` when the cache lacks it.
std::expected<std::string, std::string> make_video_thumbnail(Shell& shell, FfmpegReady& ready,
                                                             const std::string& path,
                                                             const VideoFrameGrab& grab_frame);
// null, or {"path", "name", "image"} for the folder's first browsable file in
// natural order; "image" is a loadable picture for an image file, else null
// (as for an image too large to decode).
std::expected<nlohmann::ordered_json, std::string> find_folder_preview(Shell& shell,
                                                               const std::string& folder);

}  // namespace ardevo
