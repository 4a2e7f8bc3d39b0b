// How a live session ends, cause by cause, and the status it reports; with
// a stand-in capture, the WebSocket fake and a free port for the bridge.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/handles.h"
#include "core/task_runtime.h"
#include "fakes/realtime_speech_server.h"
#include "fakes/loopback_port.h"
#include "fakes/loopback_request.h"
#include "fakes/recording_shell.h"
#include "live_translate/caption_bridge.h"
#include "live_translate/live_session.h"

namespace ardevo::live {
namespace {

using namespace std::chrono_literals;
using ardevo::testing::FakeSpeechServer;
using Clock = std::chrono::steady_clock;

// A listening socket that holds a port, as another program would.
struct PortHolder {
  // Binds port 0 on the loopback address so the system picks a free port, listens on it, and reads
  // the chosen port back with getsockname.
  PortHolder() : fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd.get(), 1);
    socklen_t length = sizeof address;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  // The listening descriptor lives as long as the holder, so the port stays taken until the holder
  // goes.
  UniqueFd fd;
  std::uint16_t port = 0;
};

// Polls ready every 5 ms until it holds or the limit (10 s by default) has passed. It returns
// false on time-out so callers can assert on it.
bool eventually(const std::function<bool()>& ready, std::chrono::milliseconds limit = 10s) {
  const auto until = Clock::now() + limit;
  while (!ready()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A capture that starts at once and sends 20 ms of tone every 20 ms.
void playing_capture(CaptureChannels channels) {
  // Reports a successful start with an empty value before any audio is sent.
  channels.report.set_value({});
  while (!channels.stop->load()) {
    channels.audio.send(AudioChunk(320, 1000));
    std::this_thread::sleep_for(20ms);
  }
}

class LiveSession : public ::testing::Test {
 protected:
  // Every session here uses the playing capture, a backend that prefixes each text with a fixed
  // marker, a 64-character bridge token, a free bridge port and a 50 ms reconnect pause.
  // state.session_stop starts as this fixture's stop flag.
  LiveSession() {
    pieces.capture = playing_capture;
    pieces.make_backend = [](const TranslateOptions&) -> std::expected<TranslationBackend, std::string> {
      TranslationBackend backend;
      backend.translate = [](const std::string& text, const ContextPairs&, bool) {
        return std::expected<std::string, std::string>("訳:" + text);
      };
      return backend;
    };
    pieces.bridge_token = [] { return std::string(64, 't'); };
    pieces.bridge_port = ardevo::testing::free_loopback_port();
    pieces.reconnect_pause = 50ms;
    state.session_stop = stop;
  }

  // Runs the session on its own thread so the test can watch events and set stop while it runs;
  // finish joins that thread.
  void start(LiveMode mode) {
    session = std::thread([this, mode] {
      run_live_session({shell, runtime, state, stop, {}, mode, pieces});
    });
  }

  void finish() {
    if (session.joinable()) session.join();
  }
  // Sets stop before joining, so a test that fails midway does not leave the destructor waiting on
  // a session that is still running.
  ~LiveSession() override {
    stop->store(true);
    finish();
  }

  // Collects the phase and message of each status event, in the order they were sent.
  std::vector<std::pair<std::string, std::string>> statuses() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& event : shell.events_named(LIVE_STATUS_EVENT)) {
      out.emplace_back(event.payload["phase"], event.payload["message"]);
    }
    return out;
  }
  // A session counts as ended once its last status is "stopped" or "error".
  bool ended() const {
    auto all = statuses();
    return !all.empty() && (all.back().first == "stopped" || all.back().first == "error");
  }
  // Counts text frames equal to SPEECH_SESSION_UPDATE, one for each speech connection the session
  // opened.
  std::size_t connections(const FakeSpeechServer& server) const {
    std::size_t count = 0;
    for (const auto& frame : server.frames()) count += frame.text && frame.data == SPEECH_SESSION_UPDATE;
    return count;
  }

  ardevo::testing::RecordingShell shell;
  TaskRuntime runtime{2};
  LiveTranslateState state;
  SharedFlag stop = std::make_shared<std::atomic<bool>>(false);
  SessionPieces pieces;
  std::thread session;
};

using Status = std::pair<std::string, std::string>;

TEST_F(LiveSession, a_stop_ends_every_mode_with_stopped_and_an_empty_slot) {
  FakeSpeechServer server;
  pieces.speech = {"127.0.0.1", server.port()};
  for (auto [mode, listening] : std::vector<std::pair<LiveMode, std::string>>{
           {LiveMode::audio, "Listening to PC audio"},
           {LiveMode::captions, "Waiting for YouTube captions"},
           {LiveMode::automatic, "Listening (captions win when they arrive)"}}) {
    SCOPED_TRACE(listening);
    shell.clear_events();
    // Each round needs a fresh flag, also placed in the slot, because the previous round's flag is
    // already set.
    stop = std::make_shared<std::atomic<bool>>(false);
    state.session_stop = stop;
    start(mode);
    ASSERT_TRUE(eventually([&] { return !statuses().empty(); }));
    // Captions mode opens no speech connection, so only the other modes wait for a binary audio
    // frame before stopping.
    if (mode != LiveMode::captions) {
      ASSERT_TRUE(server.wait_for([](const auto& frames) {
        return std::any_of(frames.begin(), frames.end(), [](const auto& f) { return !f.text; });
      }));
    }
    stop->store(true);
    finish();
    EXPECT_EQ(statuses(), (std::vector<Status>{{"listening", listening}, {"stopped", "Stopped"}}));
    // A session that stops clears the slot it had filled.
    EXPECT_EQ(state.session_stop, nullptr);
  }
}

TEST_F(LiveSession, failures_end_the_session_with_their_text) {
  // A listener holds the bridge port, so opening the bridge fails with "address in use".
  PortHolder taken;
  pieces.bridge_port = taken.port;
  const std::string bridge_text =
      "Couldn't open the YouTube caption bridge (port " + std::to_string(taken.port) + "): Address already in use (os error 98)";
  start(LiveMode::captions);
  // Captions mode has no other source, so the bridge failure alone ends the session and the join
  // returns without a stop.
  finish();
  EXPECT_EQ(statuses(), (std::vector<Status>{{"listening", "Waiting for YouTube captions"}, {"error", bridge_text}}));
  EXPECT_EQ(state.session_stop, nullptr);

  // Mode "auto": a notice, and the audio side goes on.
  FakeSpeechServer server;
  pieces.speech = {"127.0.0.1", server.port()};
  shell.clear_events();
  stop = std::make_shared<std::atomic<bool>>(false);
  start(LiveMode::automatic);
  // In automatic mode the same failure becomes a bridge notice with kind "error", and the session
  // keeps going.
  ASSERT_TRUE(eventually([&] { return !shell.events_named(BRIDGE_NOTICE_EVENT).empty(); }));
  EXPECT_EQ(shell.events_named(BRIDGE_NOTICE_EVENT)[0].payload_text,
            nlohmann::ordered_json({{"kind", "error"}, {"message", bridge_text}}).dump());
  // More than three frames reaching the speech server show that the audio side runs despite the
  // bridge failure.
  ASSERT_TRUE(server.wait_for([](const auto& frames) { return frames.size() > 3; }));
  EXPECT_FALSE(ended());
  stop->store(true);
  finish();
  EXPECT_EQ(statuses().back(), (Status{"stopped", "Stopped"}));

  shell.clear_events();
  stop = std::make_shared<std::atomic<bool>>(false);
  // This capture reports an error instead of starting, and the session ends with that text as its
  // error status.
  pieces.capture = [](CaptureChannels channels) {
    channels.report.set_value(std::unexpected(std::string("No audio output device found")));
  };
  start(LiveMode::audio);
  finish();
  EXPECT_EQ(statuses(), (std::vector<Status>{{"listening", "Listening to PC audio"},
                                             {"error", "No audio output device found"}}));
}

TEST_F(LiveSession, a_capture_that_reports_too_late_is_told_to_stop) {
  auto late_saw_stop = std::make_shared<std::atomic<bool>>(false);
  // The capture reports after 400 ms, twice the 200 ms limit, so the session gives up first.
  pieces.capture_report_limit = 200ms;
  pieces.capture = [late_saw_stop](CaptureChannels channels) {
    std::this_thread::sleep_for(400ms);
    channels.report.set_value({});
    // Waits up to 100 ticks of 10 ms for the stop flag, then records whether it saw it.
    for (int i = 0; i < 100 && !channels.stop->load(); ++i) std::this_thread::sleep_for(10ms);
    late_saw_stop->store(channels.stop->load());
  };
  start(LiveMode::audio);
  finish();
  EXPECT_EQ(statuses().back(), (Status{"error", "Couldn't start capturing PC audio"}));
  // The session must still set the late capture's stop flag after giving up on it.
  EXPECT_TRUE(eventually([&] { return late_saw_stop->load(); }, 3s));
}

TEST_F(LiveSession, six_connection_failures_end_it_after_five_reconnections) {
  pieces.speech = {"127.0.0.1", ardevo::testing::free_loopback_port()};  // nobody listens
  ::testing::internal::CaptureStderr();
  // Every connect fails because nothing listens on the speech port. The session logs each retry to
  // stderr, which is captured here.
  start(LiveMode::audio);
  finish();
  const std::string log = ::testing::internal::GetCapturedStderr();
  const auto last = statuses().back();
  EXPECT_EQ(last.first, "error");
  EXPECT_THAT(last.second, ::testing::StartsWith("Couldn't connect to speech recognition: IO error: "));
  std::size_t lines = 0;
  // Counts the reconnect lines in the log. Six failures give five reconnections, and the sixth
  // failure ends the session.
  for (std::size_t at = 0; (at = log.find("[live-translate] reconnecting after: ", at)) != std::string::npos; ++at) {
    ++lines;
  }
  EXPECT_EQ(lines, 5U);
}

TEST_F(LiveSession, six_drops_end_it_even_when_every_connection_carried_audio) {
  FakeSpeechServer server;
  pieces.speech = {"127.0.0.1", server.port()};
  ::testing::internal::CaptureStderr();
  start(LiveMode::audio);
  // Each round waits for the next connection and for ten audio frames after its latest text frame,
  // then closes it from the server side.
  for (std::size_t drop = 1; drop <= SPEECH_FAILURE_LIMIT; ++drop) {
    ASSERT_TRUE(eventually([&] { return connections(server) == drop; })) << drop;
    // The connection works: the server hears audio on it, many ticks of it.
    ASSERT_TRUE(server.wait_for([&](const auto& frames) {
      std::size_t audio_since_configuration = 0;
      for (const auto& frame : frames) {
        // A text frame resets the count, so only audio sent after the latest configuration counts
        // toward the ten.
        audio_since_configuration = frame.text ? 0 : audio_since_configuration + 1;
      }
      return audio_since_configuration >= 10;
    })) << drop;
    EXPECT_FALSE(ended()) << drop;
    server.send_close();
  }
  finish();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(statuses(), (std::vector<Status>{{"listening", "Listening to PC audio"},
                                             {"error", "Lost the connection to speech recognition"}}));
  // No connection is opened after the last drop.
  EXPECT_EQ(connections(server), SPEECH_FAILURE_LIMIT);
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = log.find("[live-translate] reconnecting after: ", at)) != std::string::npos; ++at) {
    ++lines;
  }
  // Every drop but the last leaves one reconnect line; the last one ends the session instead.
  EXPECT_EQ(lines, SPEECH_FAILURE_LIMIT - 1);
}

// A capture that plays until the test pulls the plug, then is lost as the
// sound server going away would lose it.
struct LosableCapture {
  // Set by the test to end the capture. It is shared, so the copy in the capture's lambda sees the
  // test's store.
  std::shared_ptr<std::atomic<bool>> pulled = std::make_shared<std::atomic<bool>>(false);
  // Set by the capture when its function returns, so the test can wait for the loss to finish.
  std::shared_ptr<std::atomic<bool>> returned = std::make_shared<std::atomic<bool>>(false);

  std::function<void(CaptureChannels)> capture() const {
    return [pulled = pulled, returned = returned](CaptureChannels channels) {
      channels.report.set_value({});
      while (!channels.stop->load() && !pulled->load()) {
        channels.audio.send(AudioChunk(320, 1000));
        std::this_thread::sleep_for(20ms);
      }
      // Only a pulled capture reports the loss; one stopped by the session returns without calling
      // on_lost.
      if (pulled->load()) channels.on_lost("PC audio capture stopped: Connection terminated");
      returned->store(true);
    };
  }
};

TEST_F(LiveSession, a_lost_capture_is_told_to_the_page_and_the_session_goes_on) {
  for (auto [mode, listening] : std::vector<std::pair<LiveMode, std::string>>{
           {LiveMode::audio, "Listening to PC audio"},
           {LiveMode::automatic, "Listening (captions win when they arrive)"}}) {
    SCOPED_TRACE(listening);
    FakeSpeechServer server;
    pieces.speech = {"127.0.0.1", server.port()};
    LosableCapture capture;
    pieces.capture = capture.capture();
    shell.clear_events();
    stop = std::make_shared<std::atomic<bool>>(false);
    state.session_stop = stop;
    start(mode);
    // At least three audio frames show that capture audio is flowing before the plug is pulled.
    ASSERT_TRUE(server.wait_for([](const auto& frames) {
      return std::count_if(frames.begin(), frames.end(), [](const auto& f) { return !f.text; }) >= 3;
    }));
    capture.pulled->store(true);
    ASSERT_TRUE(eventually([&] { return capture.returned->load(); }));
    // The loss appears as a second "listening" status carrying the loss text, not as an error.
    ASSERT_TRUE(eventually([&] { return statuses().size() == 2; }));
    EXPECT_EQ(statuses(), (std::vector<Status>{{"listening", listening},
                                               {"listening", "PC audio capture stopped: Connection terminated"}}));

    // The speech connection stays and hears silence; no reconnection.
    const std::size_t frames_at_loss = server.frames().size();
    // Five more frames after the loss, still on one connection, show that the speech connection
    // outlives the capture.
    ASSERT_TRUE(server.wait_for([&](const auto& frames) { return frames.size() >= frames_at_loss + 5; }));
    EXPECT_EQ(connections(server), 1U);
    if (mode == LiveMode::automatic) {
      // Captions still arrive and are translated.
      const std::string body = R"({"text":"Captions still come","video_id":"v"})";
      // Builds a raw HTTP request to the bridge with the fixture's token and an exact
      // Content-Length for the JSON body.
      const std::string post = "POST /caption HTTP/1.1\r\nx-plamo-token: " + std::string(64, 't') +
                               "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
      // Waits until the bridge accepts connections before sending the request.
      ASSERT_TRUE(eventually([&] { return static_cast<bool>(ardevo::testing::connect_to_loopback(pieces.bridge_port)); }));
      const std::string answer = ardevo::testing::round_trip(pieces.bridge_port, post);
      EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.1 200 OK");
      EXPECT_TRUE(eventually([&] {
        for (const auto& event : shell.events_named(LIVE_SEGMENT_EVENT)) {
          // The fake backend's marker on the caption text shows the caption went through
          // translation.
          if (event.payload["translation"] == "訳:Captions still come") return true;
        }
        return false;
      }));
    }
    EXPECT_FALSE(ended());
    stop->store(true);
    finish();
    EXPECT_EQ(statuses().back(), (Status{"stopped", "Stopped"}));
  }
}

TEST_F(LiveSession, an_older_session_leaves_a_newer_slot_alone) {
  FakeSpeechServer server;
  pieces.speech = {"127.0.0.1", server.port()};
  start(LiveMode::audio);
  ASSERT_TRUE(eventually([&] { return !statuses().empty(); }));
  auto newer = std::make_shared<std::atomic<bool>>(false);
  {
    // Replaces the slot under its lock, as a newer session would.
    std::scoped_lock guard(state.session_stop_lock);
    state.session_stop = newer;
  }
  stop->store(true);
  finish();
  // An ending session must leave alone a slot that no longer holds its own flag.
  EXPECT_EQ(state.session_stop, newer);
}

}  // namespace
}  // namespace ardevo::live
