// The shared states: the process-wide state the commands share. Exactly one
// of each lives for the whole process, created at start-up in this order; each
// member is behind its own lock or is atomic, and no code holds two of these
// locks at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ardevo {

class ChildProcess;

// A program that answered "-version", and the file it started as then: a file
// removed, replaced or changed since no longer matches and is looked for again.
struct LocatedTool {
  std::filesystem::path program;  // as it is started: a path, or a bare name found on PATH
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t changed_ns = 0;  // status-change time: moves on write, chmod and rename
  bool operator==(const LocatedTool&) const = default;
};

// A download address and the SHA-256 (hex) its body must match; an empty
// digest pins nothing.
struct DownloadSource {
  std::string url;
  std::string sha256;
};

// Whether ffmpeg has been found or provisioned in this run, and the ffmpeg and
// ffprobe last located, so that jobs start them without a "-version" probe.
struct FfmpegReady {
  std::mutex lock;
  bool ready = false;
  std::optional<LocatedTool> ffmpeg;
  std::optional<LocatedTool> ffprobe;
  // Where a missing ffmpeg is downloaded from in place of the built-in
  // source. A test program sets it before any command runs; read unlocked.
  std::optional<DownloadSource> download_source;
};

// Paths from the command line or a second start that no page has taken yet.
struct PendingOpenPaths {
  std::mutex lock;
  std::vector<std::string> paths;
};

// Window label -> the one path that window is to open.
struct PendingWindowOpenPaths {
  std::mutex lock;
  std::map<std::string, std::string> paths;
};

struct UpscaleJobState {
  std::mutex child_lock;
  std::shared_ptr<ChildProcess> child;  // the running upscaler, empty when none
  std::atomic<bool> cancel{false};
  std::atomic<bool> busy{false};
};

struct TranscriptJobState {
  std::atomic<bool> cancel{false};
  std::atomic<bool> running{false};
};

using SharedFlag = std::shared_ptr<std::atomic<bool>>;

struct LiveTranslateState {
  std::mutex session_stop_lock;
  SharedFlag session_stop;  // stop flag of the running live session, empty when none
  std::mutex translate_cancel_lock;
  SharedFlag translate_cancel;  // cancel flag of the running translate_texts
  std::mutex translation_server_lock;
  std::shared_ptr<ChildProcess> translation_server;  // empty when none
  std::mutex speech_server_lock;
  std::shared_ptr<ChildProcess> speech_server;  // empty when none
  // Set at program exit: no server is started any more, so none outlives it.
  std::atomic<bool> engines_closed{false};
};

// Members are constructed in declaration order, which is the start-up order.
struct SharedStates {
  FfmpegReady ffmpeg_ready;
  PendingOpenPaths pending_open_paths;
  PendingWindowOpenPaths pending_window_open_paths;
  UpscaleJobState upscale_job;
  TranscriptJobState transcript_job;
  LiveTranslateState live_translate;
};

}  // namespace ardevo
