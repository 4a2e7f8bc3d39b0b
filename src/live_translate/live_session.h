// One live session: the translation worker, the caption bridge, the capture
// of PC audio and the speech connection, kept up with a bounded number of
// reconnections and torn down on stop or failure, with its status events.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/shared_states.h"
#include "live_translate/audio_capture.h"
#include "live_translate/bridge_token.h"
#include "live_translate/engine_servers.h"
#include "live_translate/speech_client.h"
#include "live_translate/translate_options.h"
#include "live_translate/translation_worker.h"

namespace ardevo {
class Shell;
class TaskRuntime;
}

namespace ardevo::live {

inline constexpr const char* LIVE_STATUS_EVENT = "live-translate://status";

enum class LiveMode { audio, captions, automatic };

std::optional<LiveMode> parse_live_mode(std::string_view text);

// {"phase", "message"} as live-translate://status to every window.
void emit_live_status(Shell& shell, std::string_view phase, std::string_view message);

// Speech-client failures that end the session: one connection and five
// reconnections, counted over the whole session, not in a row.
inline constexpr unsigned SPEECH_FAILURE_LIMIT = 6;

// The parts a session is made of; tests replace some of them.
struct SessionPieces {
  std::function<void(CaptureChannels)> capture = start_loopback_capture;
  std::chrono::milliseconds capture_report_limit{10'000};
  std::function<std::expected<TranslationBackend, std::string>(const TranslateOptions&)> make_backend =
      [](const TranslateOptions& options) { return make_chat_backend(options); };
  std::function<std::string()> bridge_token = [] { return load_or_create_bridge_token(); };
  std::uint16_t bridge_port = CAPTION_BRIDGE_PORT;
  SpeechEndpoint speech{};
  std::chrono::milliseconds engine_start_limit = ENGINE_START_LIMIT;
  std::chrono::milliseconds reconnect_pause{300};
};

struct LiveSessionArgs {
  Shell& shell;
  TaskRuntime& runtime;
  LiveTranslateState& state;
  SharedFlag stop;
  TranslateOptions options;
  LiveMode mode = LiveMode::audio;
  SessionPieces pieces{};
};

// Runs the whole session on the calling thread (a thread of the blocking
// pool) and reports "listening", then "stopped" or "error"; empties the
// session slot when it still holds this session's flag.
void run_live_session(LiveSessionArgs args);

}  // namespace ardevo::live
