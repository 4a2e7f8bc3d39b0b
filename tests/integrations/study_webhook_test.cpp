/*
 * Tests how study webhooks are checked and posted to Slack and Discord. prepare_study_webhook
 * trims the URL, checks its prefix for the given kind and builds the post;
 * post_study_webhook_blocking is called with a local HttpFileServer's address as the fourth
 * argument, and the requests arrive there under the service paths. Each fixture test sets the
 * route's answer first and then reads the recorded request back. A global environment sets
 * LANGUAGE to en, and the tests compare English message text.
 */
#include "integrations/study_webhook.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include "fakes/http_file_server.h"

namespace ardevo::testing {
namespace {

// Only these paths reach the local host, so routes and recorded requests are keyed by them.
constexpr std::string_view SLACK_PATH = "/services/T000/B000/XXXX";
constexpr std::string_view DISCORD_PATH = "/api/webhooks/123/abc";

// One local host stands in for both services; each test sets the answer it
// needs.
HttpFileServer& webhook_host() {
  // Started on first use and shared by every test in the process; routes and recorded requests
  // carry over between tests.
  static HttpFileServer server;
  return server;
}

// Posts with the local host as the receiving origin.
std::expected<void, std::string> post_to_host(std::string_view kind, std::string_view url,
                                              std::string_view text) {
  return post_study_webhook_blocking(kind, url, text, webhook_host().url(""));
}

class WebhookHostEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ::setenv("LANGUAGE", "en", 1);
  }
};
const auto* const webhook_environment =
    ::testing::AddGlobalTestEnvironment(new WebhookHostEnvironment);

std::string repeat(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// Surrounding whitespace, including newline, tab and U+3000, is trimmed. The scheme and host must
// match exactly, case included, and a longer host that merely starts with the right one is
// refused. Each kind accepts only its own prefixes; Discord allows four hosts, all under
// /api/webhooks/.
TEST(PrepareStudyWebhook, applies_the_prefix_rules_byte_for_byte) {
  struct Case {
    std::string_view kind;
    std::string url;
    bool accepted;
  };
  const Case cases[] = {
      {"slack", " \n https://hooks.slack.com/services/T/B/X\t\u3000", true},
      {"slack", "http://hooks.slack.com/services/T/B/X", false},
      {"slack", "https://HOOKS.slack.com/services/T/B/X", false},
      {"slack", "https://hooks.slack.com.evil.example/x", false},
      {"slack", "https://discord.com/api/webhooks/1/a", false},
      {"discord", "https://discord.com/api/webhooks/1/a", true},
      {"discord", "https://discordapp.com/api/webhooks/1/a", true},
      {"discord", "https://ptb.discord.com/api/webhooks/1/a", true},
      {"discord", "https://canary.discord.com/api/webhooks/1/a", true},
      {"discord", "https://discord.com/api/other/1/a", false},
      {"discord", "https://hooks.slack.com/services/T/B/X", false},
  };
  for (const auto& c : cases) {
    const auto post = prepare_study_webhook(c.kind, c.url, "hi");
    EXPECT_EQ(post.has_value(), c.accepted) << c.kind << " " << c.url;
    if (post) {
      // The accepted URL keeps no whitespace after trimming.
      EXPECT_EQ(post->url.find_first_of(" \n\t"), std::string::npos);
    }
  }
  EXPECT_EQ(prepare_study_webhook("slack", "http://x", "").error(),
            "Enter a Slack webhook URL (https://hooks.slack.com/…)");
  EXPECT_EQ(prepare_study_webhook("discord", "http://x", "").error(),
            "Enter a Discord webhook URL (https://discord.com/api/webhooks/…)");
  // The kind is compared exactly: "Slack" is unknown.
  EXPECT_EQ(prepare_study_webhook("Slack", "https://hooks.slack.com/x", "").error(),
            "Unknown destination");
}

class StudyWebhookPost : public ::testing::Test {
 protected:
  void answer(std::string_view path, int status, std::string body = {}) {
    webhook_host().serve(std::string(path), HttpRoute{.status = status, .body = std::move(body)});
  }
  HttpRequest last_request(std::string_view path) {
    return webhook_host().requests_for(path).back();
  }
};

TEST_F(StudyWebhookPost, slack_gets_the_whole_text_with_the_headers) {
  answer(SLACK_PATH, 200, "ok");
  const std::string text = repeat("x", 2001) + " 日本語";
  // Slack takes the whole 2001+ character text uncut, sent as {"text": ...}; the URL still has
  // whitespace around it.
  ASSERT_TRUE(post_to_host("slack", "  https://hooks.slack.com" + std::string(SLACK_PATH) + "\n", text));
  const HttpRequest request = last_request(SLACK_PATH);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.header("content-type"), "application/json");
  EXPECT_EQ(request.header("user-agent"), "Ardevo/0.1");
  EXPECT_EQ(request.body, nlohmann::json({{"text", text}}).dump());
}

TEST_F(StudyWebhookPost, discord_gets_the_content_cut_to_2000_characters) {
  answer(DISCORD_PATH, 204);
  // Discord's content is cut to 2000 characters: 1999 plus "…". A 204 answer counts as success,
  // and empty text is sent as empty content.
  ASSERT_TRUE(post_to_host("discord", "https://canary.discord.com" + std::string(DISCORD_PATH), repeat("a", 2001)));
  const auto body = nlohmann::json::parse(last_request(DISCORD_PATH).body);
  EXPECT_EQ(body, nlohmann::json({{"content", repeat("a", 1999) + "…"}}));

  ASSERT_TRUE(post_to_host("discord", "https://discord.com" + std::string(DISCORD_PATH), ""));
  EXPECT_EQ(last_request(DISCORD_PATH).body, R"({"content":""})");
}

TEST_F(StudyWebhookPost, a_refused_post_reports_the_status_and_the_cut_body) {
  answer(SLACK_PATH, 400, repeat("e", 300));
  const auto posted = post_to_host("slack", "https://hooks.slack.com" + std::string(SLACK_PATH), "hi");
  ASSERT_FALSE(posted);
  // A refused post reports its status, with the answer's body cut to 199 characters plus "…".
  EXPECT_EQ(posted.error(), "Sending failed (HTTP 400): " + repeat("e", 199) + "…");
}

TEST_F(StudyWebhookPost, a_refused_address_sends_nothing) {
  // Counted before, since the shared server keeps requests from earlier tests.
  const auto before = webhook_host().requests().size();
  EXPECT_FALSE(post_to_host("slack", "https://hooks.slack.com.example/x", "hi"));
  EXPECT_EQ(webhook_host().requests().size(), before);
}

}  // namespace
}  // namespace ardevo::testing
