// One HTTP(S) download of a file to disk, on top of the streaming GET, shared
// by the rooms that fetch a program at run time (ffmpeg, the upscaler).
// Callers turn the failure kinds into their own messages.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace ardevo {

struct DownloadProgress {
  std::uint64_t received = 0;
  std::uint64_t total = 0;  // Content-Length, 0 when the answer states none
  bool first = false;       // the body's headers just arrived; nothing received yet
  bool last = false;        // the whole body is on disk
};

struct DownloadRequest {
  std::string url;
  std::string sha256;  // lower-case hex pin of the body; empty = none
  std::string user_agent;
  std::filesystem::path target;  // created or truncated once the body starts
  // The most bytes the body may have, 0 = no limit: a larger Content-Length
  // is refused before the target is made, and a body that grows past it is
  // stopped there.
  std::uint64_t size_limit = 0;
  // The longest wait for the next piece of data; the whole transfer has no limit.
  std::chrono::seconds read_timeout{60};
  std::function<void(const DownloadProgress&)> on_progress{};
  // Asked after every piece and, while the transfer stalls, about once a
  // second; true stops the download.
  std::function<bool()> canceled{};
};

enum class DownloadFailureKind {
  client,       // the HTTP client or digest could not be set up
  request,      // no answer, a refused address or an error status
  local_file,   // the target could not be created or written
  partway,      // the transfer broke after the body started
  ended_early,  // fewer bytes arrived than Content-Length stated
  digest,       // the body does not match the pin
  too_large,    // the body is, or was announced as, larger than size_limit
  canceled,
};

struct DownloadFailure {
  DownloadFailureKind kind;
  // The client's or the system's text; empty for ended_early, digest,
  // too_large, canceled.
  std::string cause;
};

// Streams the body at `url` into `target`, following up to 10 redirects, each
// hop checked with is_allowed_download_url (http_get.h). The target is left as
// it is on failure; callers remove it.
std::expected<void, DownloadFailure> download_to_file(const DownloadRequest& request);

}  // namespace ardevo
