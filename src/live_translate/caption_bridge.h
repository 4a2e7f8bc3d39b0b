// The caption bridge: a small HTTP/1.1 server on 127.0.0.1 that takes the
// captions a browser extension posts and feeds them, as origin "youtube",
// into the session's segments. Connections are served side by side, each
// answered once within its own time limit.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "core/shared_states.h"
#include "live_translate/bridge_token.h"
#include "live_translate/live_segments.h"
#include "live_translate/speech_client.h"

namespace ardevo {
class Shell;
}

namespace ardevo::live {

inline constexpr const char* BRIDGE_NOTICE_EVENT = "live-translate://bridge";
inline constexpr int BRIDGE_LISTEN_BACKLOG = 128;
inline constexpr std::chrono::milliseconds BRIDGE_TICK{200};
inline constexpr std::chrono::milliseconds BRIDGE_REQUEST_LIMIT{3'000};
// Connections served at once. One more takes the slot of the oldest that has
// not sent its whole request, so that idle sockets cannot hold every slot.
inline constexpr std::size_t BRIDGE_MAX_CONNECTIONS = 64;
// Any page can send requests without the token; their notices are limited
// so that none can flood the live window.
inline constexpr std::chrono::milliseconds KEY_MISMATCH_NOTICE_GAP{1'000};

struct CaptionBridgeConfig {
  Shell& shell;
  std::string token;
  SharedFlag stop;
  SegmentSender segments;
  std::shared_ptr<CaptionClock> caption_clock;
  std::uint16_t port = CAPTION_BRIDGE_PORT;
  std::chrono::milliseconds request_limit = BRIDGE_REQUEST_LIMIT;  // per connection
};

// Serves until a tick sees the stop flag (success), or fails at once when the
// port cannot be opened. Blocks the calling thread.
std::expected<void, std::string> run_caption_bridge(CaptionBridgeConfig config);

// {"kind", "message"} as live-translate://bridge to every window.
void emit_bridge_notice(Shell& shell, std::string_view kind, std::string_view message);

}  // namespace ardevo::live
