// Chat requests against a local HTTP host that answers as a misbehaving
// translation server would.
#include "live_translate/chat_request.h"

#include <gtest/gtest.h>

#include "fakes/http_file_server.h"

namespace ardevo {
namespace {

using testing::HttpFileServer;
using testing::HttpRoute;

// Points the fake server's completions path at the given route, builds a client for that URL with
// a 60-second limit, and sends one user message with empty extra options. A client that cannot be
// built comes back as an error starting "no client: ", so each test still gets one expected value.
std::expected<std::string, std::string> ask(HttpFileServer& server, HttpRoute route) {
  server.serve("/v1/chat/completions", std::move(route));
  auto client = ChatClient::make(std::chrono::seconds(60), server.url("/v1/chat/completions"));
  if (!client) return std::unexpected("no client: " + client.error());
  return post_chat_completion(*client, {{"user", "Hello"}}, nlohmann::json::object());
}

// Gives depth opening brackets followed by as many closing ones, a valid JSON array nested depth
// levels deep; for example, depth 3 gives "[[[]]]".
std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(chat_request, replies_without_a_translation_fail_with_at_most_300_characters_of_them) {
  const std::string long_text(5000, 'x');
  struct Case {
    std::string name;
    HttpRoute route;
    std::string message_start;
  };
  // Each case expects the error to begin with its own text. For the 200,000-level body it is the
  // depth-limit message, for the unterminated string it is the parser's exception text, and for
  // the error status and the array content it is the start of the raw body.
  const std::vector<Case> cases = {
      {"a 200,000-deep array", HttpRoute{.body = nested_arrays(200'000)},
       "the JSON value nests deeper than 512 levels"},
      {"an error status with a long message",
       HttpRoute{.status = 500, .body = R"({"error":{"message":")" + long_text + R"("}})"},
       R"({"error":{"message":"xxx)"},
      {"a long answer that is not JSON", HttpRoute{.body = "\"" + long_text},
       "[json.exception.parse_error"},
      {"content that is not a string",
       HttpRoute{.body = R"({"choices":[{"message":{"content":[)" + nested_arrays(500) + "]}}]}"},
       R"({"choices":[{"message":{"content":[[[[)"},
  };
  // One server serves every case, since ask replaces the route before each request.
  HttpFileServer server;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answer = ask(server, c.route);
    ASSERT_FALSE(answer) << *answer;
    EXPECT_TRUE(answer.error().starts_with(c.message_start)) << answer.error().substr(0, 200);
    EXPECT_LE(answer.error().size(), 300U * 3);  // 300 characters of at most three bytes
  }
}

TEST(chat_request, a_reply_in_the_expected_shape_gives_its_trimmed_text) {
  HttpFileServer server;
  // The content has leading spaces and a trailing newline, and neither may reach the returned
  // text.
  const auto answer = ask(
      server, HttpRoute{.body = R"({"choices":[{"message":{"content":"  こんにちは\n"}}]})"});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "こんにちは");
}

TEST(chat_request, an_answer_over_four_mebibytes_is_refused_while_it_streams) {
  const std::string padding(5 * 1024 * 1024, ' ');
  const std::string reply = R"({"choices":[{"message":{"content":"ok"}}]})";
  struct Case {
    std::string name;
    HttpRoute route;
  };
  // Both cases send 5 MiB of spaces before a valid reply, once announcing the length and once not.
  // The refusal must therefore come while the bytes arrive, not only from an announced size.
  const std::vector<Case> cases = {
      {"announced", HttpRoute{.body = padding + reply}},
      {"without a length", HttpRoute{.body = padding + reply, .announce_length = false}},
  };
  HttpFileServer server;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answer = ask(server, c.route);
    ASSERT_FALSE(answer) << *answer;
    EXPECT_EQ(answer.error(), "The translation engine's answer is too large. Limit: 4 MiB");
  }
  // Just under the limit is still read.
  const auto within = ask(server, HttpRoute{.body = std::string(4 * 1024 * 1024 - reply.size(), ' ') + reply});
  // The body is exactly 4 MiB: 4*1024*1024 minus the reply's length in spaces, then the reply. A
  // limit that refuses only what goes above 4 MiB reads it whole.
  ASSERT_TRUE(within) << within.error().substr(0, 200);
  EXPECT_EQ(*within, "ok");
}

}  // namespace
}  // namespace ardevo
