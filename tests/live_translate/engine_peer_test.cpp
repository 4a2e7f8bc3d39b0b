// Connections to the engine servers reach only a server of the expected
// user: the server end of each connection made is checked before a byte is
// sent. Another user's listener cannot be made here without root, so the
// expected owner is set to a user other than this one instead.
#include "live_translate/engine_peer.h"

#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "fakes/loopback_port.h"
#include "fakes/recording_listener.h"
#include "fakes/recording_shell.h"
#include "live_translate/chat_request.h"
#include "live_translate/engine_servers.h"
#include "live_translate/speech_client.h"
#include "platform/tcp_listeners.h"

namespace ardevo {
namespace {

using namespace std::chrono_literals;

std::string port_taken(std::uint16_t port) {
  return "The engine's port is taken by another program. Port: " + std::to_string(port);
}

// One way this program connects to an engine port; the text of its outcome.
struct Connector {
  std::string name;
  std::function<std::string(std::uint16_t port, uid_t owner)> connect;
  std::string first_line;  // of what an allowed connection sends
  std::function<std::string(std::uint16_t port)> refused;
  std::string allowed;
};

std::string url(std::uint16_t port, std::string_view path) {
  return "http://127.0.0.1:" + std::to_string(port) + std::string(path);
}

std::string probe(std::uint16_t port, uid_t owner) {
  return probe_engine_health(url(port, "/health"), owner) ? "healthy" : "not healthy";
}

std::string chat(std::uint16_t port, uid_t owner) {
  auto client = ChatClient::make(30s, url(port, "/v1/chat/completions"), owner);
  if (!client) return "no client: " + client.error();
  auto answer = client->post_json(R"({"messages":[]})");
  return answer ? "answer: " + *answer : answer.error();
}

std::string speech(std::uint16_t port, uid_t owner) {
  testing::RecordingShell shell;
  auto [audio_in, audio] = live::make_channel<live::AudioChunk>();
  auto [segments, jobs] = live::make_channel<live::TranslateJob>();
  live::SegmentAccumulator accumulator{live::ORIGIN_AUDIO};
  live::SpeechClientContext context{shell, std::make_shared<std::atomic<bool>>(false), std::move(segments),
                                    nullptr, {"127.0.0.1", port, owner}};
  auto ended = live::run_speech_client(context, audio, accumulator);
  return ended ? "stopped" : ended.error();
}

const std::vector<Connector>& connectors() {
  static const std::vector<Connector> all = {
      {"health probe", probe, "GET /health HTTP/1.1", [](std::uint16_t) { return std::string("not healthy"); },
       "healthy"},
      {"chat request", chat, "POST /v1/chat/completions HTTP/1.1", port_taken, "answer: {}"},
      {"speech connection", speech, "GET /v1/audio/transcriptions/realtime HTTP/1.1",
       [](std::uint16_t port) { return "Couldn't connect to speech recognition: " + port_taken(port); },
       "Couldn't connect to speech recognition: HTTP error: 200 OK"},
  };
  return all;
}

TEST(engine_peer, a_server_of_another_owner_gets_no_byte_even_when_it_appears_after_a_check_of_the_port) {
  const uid_t us = ::geteuid();
  for (const Connector& c : connectors()) {
    for (const bool ours : {true, false}) {
      SCOPED_TRACE(c.name + (ours ? ", our server" : ", another owner's server"));
      const std::uint16_t port = testing::free_loopback_port();
      // The port is free when looked at; the listener comes only then.
      const auto before = loopback_listener_owners(port);
      ASSERT_TRUE(before) << before.error();
      ASSERT_TRUE(before->empty());
      testing::RecordingListener listener(port);

      const std::string outcome = c.connect(port, ours ? us : us + 1);
      const auto received = listener.ended_connections(1);
      ASSERT_EQ(received.size(), 1U) << "the connection was not made";
      if (ours) {
        EXPECT_EQ(outcome, c.allowed);
        EXPECT_EQ(received[0].substr(0, received[0].find("\r\n")), c.first_line);
      } else {
        EXPECT_EQ(outcome, c.refused(port));
        EXPECT_EQ(received[0], "");
      }
    }
  }
}

TEST(engine_peer, a_socket_without_a_server_end_is_refused_not_waved_through) {
  UniqueFd unconnected(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const auto refused = check_engine_peer(unconnected.get(), 17960, ::geteuid());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), port_taken(17960));
}

}  // namespace
}  // namespace ardevo
