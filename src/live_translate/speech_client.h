// The realtime speech-recognition client: one WebSocket connection to the
// local speech server that streams captured audio every 40 ms and turns the
// server's transcription events into live segments.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/system/error_code.hpp>

#include "core/shared_states.h"
#include "live_translate/channel.h"
#include "live_translate/live_segments.h"

namespace ardevo {
class Shell;
}

namespace ardevo::live {

inline constexpr std::uint16_t SPEECH_SERVER_PORT = 17964;
inline constexpr const char* SPEECH_SERVER_PATH = "/v1/audio/transcriptions/realtime";

// The first text frame of every connection.
inline constexpr const char* SPEECH_SESSION_UPDATE =
    R"({"session":{"automatic_punctuation":true,"sample_rate":16000},"type":"session.update"})";

using AudioChunk = std::vector<std::int16_t>;
using AudioSender = ChannelSender<AudioChunk>;
using AudioReceiver = ChannelReceiver<AudioChunk>;

// When the caption bridge last accepted a caption.
struct CaptionClock {
  std::mutex lock;
  std::optional<std::chrono::steady_clock::time_point> last;
};

// True when a caption came less than 5 s before `now`, or after it.
bool captions_recent(CaptionClock& clock, std::chrono::steady_clock::time_point now);

struct SpeechEndpoint {
  std::string host = "127.0.0.1";
  std::uint16_t port = SPEECH_SERVER_PORT;
  // Who must own the server end of the connection; another owner's server
  // is refused before the handshake.
  uid_t owner = ::geteuid();
};

// A server that accepts TCP and then stalls must not hold the session.
struct SpeechClientLimits {
  std::chrono::milliseconds connect{10'000};  // TCP connect and opening handshake together
  std::chrono::milliseconds send{10'000};     // one frame written
};

struct SpeechClientContext {
  Shell& shell;
  SharedFlag stop;
  SegmentSender segments;
  std::shared_ptr<CaptionClock> caption_clock;  // only when captions are also listened to
  SpeechEndpoint endpoint{};
  SpeechClientLimits limits{};
};

// Runs one connection until the stop flag is seen (success) or the
// connection fails (the failure text). Blocks the calling thread. A stop
// also interrupts connecting, the handshake and a blocked send.
std::expected<void, std::string> run_speech_client(SpeechClientContext& context, AudioReceiver& audio,
                                                   SegmentAccumulator& accumulator);

// The WebSocket layer's text for a failure. `status` and `reason` come from a
// refused upgrade's answer.
std::string describe_websocket_error(const boost::system::error_code& error, unsigned status = 0,
                                     std::string_view reason = {});

}  // namespace ardevo::live
