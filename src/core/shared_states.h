// The six shared states. Exactly one of each lives for the whole process,
// created at start-up in this order; each member is behind its own lock or is
// atomic, and no code holds two of these locks at once.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ardevo {

class ChildProcess;

// Whether ffmpeg has been found or provisioned in this run.
struct FfmpegReady {
  std::mutex lock;
  bool ready = false;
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
