/*
 * Tests run_speech_client against a fake realtime speech server on the loopback interface.
 * ClientRun wires an audio channel and a segment channel into a SpeechClientContext and runs the
 * client on its own thread. Each test then drives the fake server by sending events, closing,
 * stalling or pausing its reads. It checks the frames the server recorded, the segment events in
 * the recording shell, the queued jobs and the expected the client returns. The test and the
 * client share one stop flag, and audio that reaches the channel before the client has written its
 * configuration is dropped.
 */
#include "live_translate/speech_client.h"

#include <future>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include "fakes/realtime_speech_server.h"
#include "fakes/recording_shell.h"

namespace ardevo::live {
namespace {

using testing::FakeSpeechServer;
using Frames = std::vector<FakeSpeechServer::Frame>;
using namespace std::chrono_literals;

const std::string DELTA = "conversation.item.input_audio_transcription.delta";
const std::string COMPLETED = "conversation.item.input_audio_transcription.completed";

// Splices text raw into a delta event, so text must not hold quotes or backslashes; delta(" Hi")
// gives {"type":"…delta","delta":" Hi"}.
std::string delta(const std::string& text) { return R"({"type":")" + DELTA + R"(","delta":")" + text + "\"}"; }

// One client run against a server on `port`, on a thread of its own.
struct ClientRun {
  // The test keeps the sending end of the audio channel and the receiving end of the segment
  // channel; the other ends go to the client through the context, along with the limits.
  explicit ClientRun(std::uint16_t port, SpeechClientLimits limits = {}) {
    auto [audio_in, audio_out] = make_channel<AudioChunk>();
    audio_sender = std::move(audio_in);
    audio = std::move(audio_out);
    auto [segments_in, segments_out] = make_channel<TranslateJob>();
    context = std::make_unique<SpeechClientContext>(
        SpeechClientContext{shell, stop, std::move(segments_in), nullptr, {"127.0.0.1", port}, limits});
    jobs = std::move(segments_out);
  }

  // Setting stop before waiting lets a client still connected return, so the destructor does not
  // block forever after a failed assertion.
  ~ClientRun() {
    stop->store(true);
    if (result.valid()) result.wait();
  }

  void start() {
    // The task captures this, so the ClientRun must outlive it; the destructor's wait ensures
    // that.
    result = std::async(std::launch::async, [this] { return run_speech_client(*context, audio, accumulator); });
  }

  // On a timeout the failure is recorded and stop is set, but get() still blocks until the client
  // returns.
  std::expected<void, std::string> finish(std::chrono::milliseconds limit = 5s) {
    if (result.wait_for(limit) != std::future_status::ready) {
      stop->store(true);
      ADD_FAILURE() << "the client did not end in time";
    }
    return result.get();
  }

  // Payloads come back in the order the shell recorded them.
  std::vector<nlohmann::json> segment_events() const {
    std::vector<nlohmann::json> out;
    for (const auto& event : shell.events_named(LIVE_SEGMENT_EVENT)) out.push_back(event.payload);
    return out;
  }

  ardevo::testing::RecordingShell shell;
  SharedFlag stop = std::make_shared<std::atomic<bool>>(false);
  AudioSender audio_sender;
  AudioReceiver audio;
  SegmentReceiver jobs;
  // Passed to the client by reference, so a test can inspect what is left in it after the run.
  SegmentAccumulator accumulator{ORIGIN_AUDIO};
  std::unique_ptr<SpeechClientContext> context;
  std::future<std::expected<void, std::string>> result;
};

// Polls every 5 ms and gives up only once the deadline has passed; a 5 s limit means about a
// thousand polls.
bool eventually(const std::function<bool()>& ready, std::chrono::milliseconds limit = 5s) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// 1280 bytes is one message of two 320-sample chunks at 2 bytes per sample, the same size as the
// audio message checked below.
bool is_silence(const FakeSpeechServer::Frame& frame) {
  return !frame.text && frame.data == std::string(1280, '\0');
}

TEST(speech_client, handshake_configuration_audio_silence_and_close) {
  FakeSpeechServer server;
  ClientRun run(server.port());
  // The sample value 999 lets the check on the 640-byte frames below find this chunk if it were
  // ever sent.
  run.audio_sender.send(AudioChunk(320, 999));  // captured while connecting: never sent
  run.start();
  ASSERT_TRUE(server.wait_for([](const Frames& frames) { return !frames.empty(); }));

  EXPECT_EQ(server.request_line(), "GET /v1/audio/transcriptions/realtime HTTP/1.1");
  auto headers = server.request_headers();
  ASSERT_EQ(headers.size(), 5U);
  std::map<std::string, std::string> by_name(headers.begin(), headers.end());
  EXPECT_EQ(by_name["Host"], "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(by_name["Connection"], "Upgrade");
  EXPECT_EQ(by_name["Upgrade"], "websocket");
  EXPECT_EQ(by_name["Sec-WebSocket-Version"], "13");
  // A WebSocket key is 16 random bytes in base64, which is always 24 characters.
  EXPECT_EQ(by_name["Sec-WebSocket-Key"].size(), 24U);

  Frames frames = server.frames();
  EXPECT_TRUE(frames[0].text);
  EXPECT_EQ(frames[0].data, SPEECH_SESSION_UPDATE);

  // The client drops what was queued while it connected right after its
  // configuration is written; audio sent before that would be dropped too.
  std::this_thread::sleep_for(100ms);
  // Two chunks between two ticks leave as one message, little-endian.
  AudioChunk first(320, 0x0102);
  // Little-endian, 0x0102 becomes bytes 02 01 at offset 0 and -2 becomes fe ff at offset 640,
  // where the second chunk starts.
  AudioChunk second(320, -2);
  run.audio_sender.send(first);
  run.audio_sender.send(second);
  ASSERT_TRUE(server.wait_for([](const Frames& f) {
    return std::any_of(f.begin(), f.end(), [](const auto& frame) { return !frame.text && !is_silence(frame); });
  }));
  // Silence runs from 150 ms to 3 s after the last audio.
  std::this_thread::sleep_for(3300ms);
  // A stop must end the run without error and with a close frame sent to the server.
  run.stop->store(true);
  EXPECT_TRUE(run.finish().has_value());
  EXPECT_TRUE(server.wait_close_received(2s));

  frames = server.frames();
  auto audio = std::find_if(frames.begin(), frames.end(), [](const auto& f) { return !f.text && !is_silence(f); });
  ASSERT_NE(audio, frames.end());
  ASSERT_EQ(audio->data.size(), 1280U);
  EXPECT_EQ(audio->data.substr(0, 2), std::string("\x02\x01", 2));
  EXPECT_EQ(audio->data.substr(640, 2), std::string("\xfe\xff", 2));
  EXPECT_EQ(std::count_if(frames.begin(), frames.end(), [](const auto& f) { return !f.text && f.data[0] == char(999 & 0xff) && f.data.size() == 640; }), 0);

  // Only silence follows the audio. When it starts and ends is measured by
  // bench_cancel_reactions: arrival times on a loaded machine say little.
  ASSERT_NE(audio + 1, frames.end());
  // The ASSERT_NE above guarantees at least one silence frame after the audio.
  for (auto it = audio + 1; it != frames.end(); ++it) EXPECT_TRUE(is_silence(*it));
}

TEST(speech_client, events_become_segments_and_junk_is_ignored) {
  FakeSpeechServer server;
  ClientRun run(server.port());
  run.start();
  ASSERT_TRUE(server.wait_upgraded());
  server.send_text(delta(" Hello"));
  server.send_text("not json");
  server.send_binary("\x01\x02");
  server.send_text(R"({"type":"session.created"})");
  server.send_text(R"([1,2,3])");
  server.send_text(delta(" there."));
  server.send_text(delta(" How"));
  // No segment below reads "ignored", so the transcript field of a completed event does not supply
  // the text.
  server.send_text(R"({"type":")" + COMPLETED + R"(","transcript":"ignored"})");
  server.send_text(R"({"type":")" + COMPLETED + R"("})");
  server.send_text(R"({"type":"error","message":"model failed"})");
  auto result = run.finish();
  // The message of an error event becomes the failure text and ends the run.
  EXPECT_EQ(result, std::unexpected(std::string("model failed")));

  auto events = run.segment_events();
  ASSERT_EQ(events.size(), 5U);
  std::vector<std::pair<std::string, bool>> seen;
  for (const auto& event : events) seen.emplace_back(event["source"], event["isFinal"]);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{
                      {"Hello", false}, {"Hello there.", false}, {"Hello there.", true}, {"How", false}, {"How", true}}));
  // A final segment keeps the id of its partials, and a new segment starts after the completed
  // sentence.
  EXPECT_EQ(events[0]["id"], events[2]["id"]);
  EXPECT_EQ(events[3]["id"], events[4]["id"]);
  EXPECT_TRUE(run.accumulator.text.empty());
  int jobs = 0;
  while (run.jobs.try_take()) ++jobs;
  // Each of the five segment events also queued one translate job.
  EXPECT_EQ(jobs, 5);
}

TEST(speech_client, recent_captions_drop_speech_and_flush_it_once) {
  FakeSpeechServer server;
  ClientRun run(server.port());
  // Giving the context a caption clock makes speech heard soon after a caption get dropped.
  run.context->caption_clock = std::make_shared<CaptionClock>();
  run.start();
  ASSERT_TRUE(server.wait_upgraded());
  server.send_text(delta(" from the speakers"));
  server.send_text(R"({"type":"session.created"})");
  // The clock is stamped only after the first segment appears, so that delta is not treated as
  // recent.
  ASSERT_TRUE(eventually([&] { return run.segment_events().size() == 1; }));
  run.context->caption_clock->last = std::chrono::steady_clock::now();
  server.send_text(delta(" dropped"));
  server.send_text(delta(" dropped too"));
  server.send_text(R"({"type":"error"})");
  EXPECT_EQ(run.finish(), std::unexpected(std::string("error")));
  auto events = run.segment_events();
  // Both later deltas are dropped, and the pending text is flushed once as final when the run ends
  // with the error.
  ASSERT_EQ(events.size(), 2U);
  EXPECT_EQ(events[1]["source"], "from the speakers");
  EXPECT_EQ(events[1]["isFinal"], true);
}

TEST(speech_client, failures_end_with_their_texts) {
  struct Case {
    std::string name;
    FakeSpeechServer::Mode mode;
    std::function<void(FakeSpeechServer&)> script;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"upgrade_refused", FakeSpeechServer::Mode::refuse_not_found, nullptr,
       "Couldn't connect to speech recognition: HTTP error: 404 Not Found"},
      {"server_close", FakeSpeechServer::Mode::websocket, [](auto& s) { s.send_close(); },
       "Lost the connection to speech recognition"},
      {"close_mid_frame", FakeSpeechServer::Mode::websocket, [](auto& s) { s.cut_frame_and_close(); },
       "Lost the connection to speech recognition"},
      {"error_event_without_message", FakeSpeechServer::Mode::websocket,
       [](auto& s) { s.send_text(R"({"type":"error","message":null})"); }, "error"},
      {"invalid_utf8_text", FakeSpeechServer::Mode::websocket, [](auto& s) { s.send_text("\xff\xfe"); },
       "UTF-8 encoding error"},
  };
  // A case with no script gets no upgrade, so it waits only for the failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSpeechServer server(c.mode);
    ClientRun run(server.port());
    run.start();
    if (c.script) {
      ASSERT_TRUE(server.wait_upgraded());
      c.script(server);
    }
    // A null message falls back to the event type, as the "error" case shows.
    EXPECT_EQ(run.finish(), std::unexpected(c.failure));
  }
}

TEST(speech_client, refused_connection_ends_at_once) {
  std::uint16_t port;
  {
    // Binding to port 0 gets a free port, and leaving the scope closes the acceptor, so the
    // connect is refused at once.
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    port = acceptor.local_endpoint().port();
  }
  ClientRun run(port);
  run.start();
  EXPECT_EQ(run.finish(1s), std::unexpected(std::string("Couldn't connect to speech recognition: IO error: Connection refused")));
}

TEST(speech_client, stalled_server_is_left_on_stop_or_time_limit) {
  {
    FakeSpeechServer server(FakeSpeechServer::Mode::stall);
    // The first limit bounds the stalled handshake, as the second block shows with 300 ms.
    ClientRun run(server.port(), {60s, 60s});
    run.start();
    std::this_thread::sleep_for(200ms);
    // Without the stop the client would wait a minute; how soon it ends is
    // measured by bench_cancel_reactions.
    run.stop->store(true);
    EXPECT_TRUE(run.finish(30s).has_value());
  }
  {
    FakeSpeechServer server(FakeSpeechServer::Mode::stall);
    ClientRun run(server.port(), {300ms, 60s});
    run.start();
    auto result = run.finish(2s);
    ASSERT_FALSE(result.has_value());
    // Only the prefix is compared, because the IO error text after it is not fixed here.
    EXPECT_EQ(result.error().rfind("Couldn't connect to speech recognition: IO error: ", 0), 0U) << result.error();
  }
}

TEST(speech_client, blocked_send_gives_way_to_stop_and_to_the_send_limit) {
  // The same blocked send is ended once by the stop flag and once by a 400 ms send limit.
  for (bool by_stop : {true, false}) {
    SCOPED_TRACE(by_stop ? "stop" : "limit");
    FakeSpeechServer server;
    ClientRun run(server.port(), {5s, by_stop ? 60s : 400ms});
    run.start();
    ASSERT_TRUE(server.wait_for([](const Frames& f) { return !f.empty(); }));
    server.pause_reading();
    std::this_thread::sleep_for(100ms);
    // The server's read under way takes one more message; the next one is far
    // more than the socket buffers hold, so its write cannot finish.
    for (int batch = 0; batch < 2; ++batch) {
      // Each chunk is 320,000 bytes, so one batch is about 16 MB.
      for (int i = 0; i < 50; ++i) run.audio_sender.send(AudioChunk(160'000, 7));
      std::this_thread::sleep_for(300ms);
    }
    // How soon a stop ends the blocked send is measured by
    // bench_cancel_reactions; here it must end it at all (the send limit is a
    // minute).
    if (by_stop) run.stop->store(true);
    auto result = run.finish(30s);
    if (by_stop) {
      EXPECT_TRUE(result.has_value());
    } else {
      // The send limit turns into a timed-out IO error rather than a normal end.
      EXPECT_EQ(result, std::unexpected(std::string("IO error: Connection timed out")));
    }
  }
}

}  // namespace
}  // namespace ardevo::live
