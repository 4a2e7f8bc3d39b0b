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
// Connections held at once. An idle socket costs little, so the bound is far
// above the sockets that local programs keep open; past it a new connection
// takes the slot of the oldest one past its grace time that has not sent its
// whole request.
inline constexpr std::size_t BRIDGE_MAX_CONNECTIONS = 2'048;
// A connection keeps its slot this long after its accept, however many come
// after it: a request written right after connecting may take a moment to
// arrive and be read.
inline constexpr std::chrono::milliseconds BRIDGE_ARRIVAL_GRACE{1'000};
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
  std::size_t max_connections = BRIDGE_MAX_CONNECTIONS;
  std::chrono::milliseconds arrival_grace = BRIDGE_ARRIVAL_GRACE;
};

// Serves until a tick sees the stop flag (success), or fails at once when the
// port cannot be opened. Blocks the calling thread.
std::expected<void, std::string> run_caption_bridge(CaptionBridgeConfig config);

// {"kind", "message"} as live-translate://bridge to every window.
void emit_bridge_notice(Shell& shell, std::string_view kind, std::string_view message);

}  // namespace ardevo::live
