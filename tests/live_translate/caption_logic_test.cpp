// The caption bridge's pure parts: the word diff between posts, speaker
// changes, the quiet flush, the payload reader, the request reader's limits
// and the token file.
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "live_translate/bridge_request.h"
#include "live_translate/bridge_token.h"
#include "live_translate/caption_payload.h"
#include "live_translate/caption_words.h"
#include "support/temp_dir.h"

namespace ardevo::live {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Shown keeps just the text and finality of a segment, so expected results can be written as brace
// lists; the defaulted operator== compares both fields.
struct Shown {
  std::string source;
  bool is_final;
  bool operator==(const Shown&) const = default;
};
// Lets gtest print a mismatched segment readably, for example as interim 'a b', rather than as raw
// bytes.
std::ostream& operator<<(std::ostream& out, const Shown& shown) {
  return out << (shown.is_final ? "final '" : "interim '") << shown.source << "'";
}

// Defaults to video v1, not paused, epoch 0, so most cases spell out only the text and override
// the rest where a case is about them.
CaptionPayload post(std::string text, std::string video = "v1", bool paused = false, std::int64_t epoch = 0) {
  return {std::move(text), std::move(video), paused, epoch};
}

// Dereferences each segment's source, so every segment a test inspects must carry one.
std::vector<Shown> shown(const std::vector<LiveSegment>& segments) {
  std::vector<Shown> out;
  for (const auto& segment : segments) out.push_back({*segment.source, segment.is_final});
  return out;
}

TEST(caption_words, each_post_adds_only_the_words_not_sent_before) {
  struct Case {
    std::vector<CaptionPayload> posts;
    std::vector<Shown> last;  // what the last post publishes
  };
  // Worked example: after "one two three four", the post "three four five" overlaps on "three
  // four", so only "five" is appended. With "Hello," then "hello world", the words compare equal
  // after normalizing, so the first spelling stays.
  const std::vector<Case> cases = {
      {{post("a b"), post("a b c")}, {{"a b c", false}}},
      {{post("a b c"), post("a b c")}, {}},
      {{post("one two three four"), post("three four five")}, {{"one two three four five", false}}},
      {{post("one two three four"), post("one two three fix more")}, {{"one two three four more", false}}},
      {{post("Hello,"), post("hello world")}, {{"Hello, world", false}}},
      // A speaker change closes the line being built.
      {{post("a >> b")}, {{"a", false}, {"a", true}, {"b", false}}},
      // Paused: nothing is sent and the words are forgotten, so they come again.
      {{post("a b"), post("a b", "v1", true), post("a b")}, {{"a b a b", false}}},
      {{post("a b"), post("a b", "v1", true)}, {}},
      // A new video, or a new epoch, closes the old video's line first.
      {{post("a b"), post("c d", "v2")}, {{"a b", true}, {"c d", false}}},
      {{post("a b"), post("a b", "v1", false, 7)}, {{"a b", true}, {"a b", false}}},
      // A post without words forgets the last words.
      {{post("a b"), post("  "), post("a b")}, {{"a b a b", false}}},
      // A sentence end inside new words cuts a final line.
      {{post("so it goes."), post("so it goes. Then more")}, {{"so it goes.", true}, {"Then more", false}}},
  };
  // A fresh tracker per case keeps state from leaking between cases; the trace tags any failure
  // with the case index.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    CaptionTracker tracker;
    CaptionUpdate update;
    // update is overwritten on each post, so only the last post's result is checked and earlier
    // posts just build state.
    for (const auto& payload : cases[i].posts) update = tracker.on_post(payload, Clock::now());
    EXPECT_EQ(shown(update.segments), cases[i].last);
    // In every case here, each published segment comes with exactly one translate job.
    EXPECT_EQ(update.jobs.size(), update.segments.size());
  }
}

TEST(caption_words, effective_text_tells_whether_captions_arrive) {
  CaptionTracker tracker;
  EXPECT_TRUE(tracker.on_post(post("a"), Clock::now()).has_text);
  EXPECT_FALSE(tracker.on_post(post("a", "v1", true), Clock::now()).has_text);
  // The text holds only ASCII spaces and an ideographic space (U+3000), and both kinds count as no
  // caption.
  EXPECT_FALSE(tracker.on_post(post(" \u3000 "), Clock::now()).has_text);
}

// The quiet time is measured from the last post: at 1,199 ms nothing flushes, and at exactly 1,200
// ms the line goes out as final.
TEST(caption_words, quiet_captions_flush_their_line_after_1_2_seconds) {
  CaptionTracker tracker;
  const auto start = Clock::now();
  tracker.on_post(post("hello there"), start);
  std::vector<LiveSegment> segments;
  std::vector<TranslateJob> jobs;
  // on_tick appends to the vectors passed in rather than returning new ones, which is why segments
  // is cleared before the later check.
  tracker.on_tick(start + 1199ms, segments, jobs);
  EXPECT_TRUE(segments.empty());
  tracker.on_tick(start + 1200ms, segments, jobs);
  EXPECT_EQ(shown(segments), (std::vector<Shown>{{"hello there", true}}));
  ASSERT_EQ(jobs.size(), 1U);
  EXPECT_EQ(jobs[0].kind, JobKind::final_line);
  // Flushed once; the same caption posted again adds nothing.
  segments.clear();
  // After the flush the words are still remembered, unlike after a paused or empty post, so
  // neither a later tick nor a repost of the same text publishes anything.
  tracker.on_tick(start + 5s, segments, jobs);
  EXPECT_TRUE(segments.empty());
  EXPECT_TRUE(tracker.on_post(post("hello there"), start + 5s).segments.empty());
}

TEST(caption_words, words_compare_without_outer_punctuation_and_case) {
  // Outer punctuation and >> are stripped and case is folded with full Unicode rules, so "İ"
  // becomes "i" plus a combining dot. Inner marks, as in 3.5 and don't, survive, and a word made
  // only of punctuation becomes empty.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Hello,", "hello"}, {"(World)!", "world"}, {"—", ""},       {">>", ""},
      {"ÉCOLE!", "école"}, {"İ", "i\u0307"},      {"3.5", "3.5"}, {"don't", "don't"}};
  for (const auto& [word, want] : cases) EXPECT_EQ(normalize_caption_word(word), want) << word;
}

TEST(caption_payload, bodies_are_read_or_refused) {
  struct Case {
    std::string body;
    std::optional<CaptionPayload> want;
  };
  // Accepts an object or an array of two to four items. It refuses a missing or null video_id, an
  // epoch that is not an integer (even 1.0) or exceeds int64 (2^63), a non-boolean paused, a
  // repeated text key, trailing bytes, a bare string, an empty body and 2,000 levels of nesting.
  // Repeated unknown keys are allowed.
  const std::vector<Case> cases = {
      {R"({"text":"hi","video_id":"v"})", CaptionPayload{"hi", "v", false, 0}},
      {R"({"text":"hi","video_id":"v","paused":true,"epoch":-3,"extra":{"x":1}})", CaptionPayload{"hi", "v", true, -3}},
      {R"({"text":"hi","video_id":"v","epoch":9223372036854775807})", CaptionPayload{"hi", "v", false, INT64_MAX}},
      {R"(["hi","v"])", CaptionPayload{"hi", "v", false, 0}},
      {R"(["hi","v",true,4])", CaptionPayload{"hi", "v", true, 4}},
      {R"({"text":"hi","video_id":"v","extra":1,"extra":2})", CaptionPayload{"hi", "v", false, 0}},
      {R"({"text":"hi"})", std::nullopt},
      {R"({"text":"hi","video_id":null})", std::nullopt},
      {R"({"text":"hi","video_id":"v","epoch":1.5})", std::nullopt},
      {R"({"text":"hi","video_id":"v","epoch":1.0})", std::nullopt},
      {R"({"text":"hi","video_id":"v","epoch":9223372036854775808})", std::nullopt},
      {R"({"text":"hi","video_id":"v","epoch":null})", std::nullopt},
      {R"({"text":"hi","video_id":"v","paused":"yes"})", std::nullopt},
      {R"({"text":"a","text":"b","video_id":"v"})", std::nullopt},
      {R"(["hi","v",true,4,5])", std::nullopt},
      {R"(["hi"])", std::nullopt},
      {R"({"text":"hi","video_id":"v"} x)", std::nullopt},
      {R"("text")", std::nullopt},
      {"", std::nullopt},
      {std::string(2000, '[') + std::string(2000, ']'), std::nullopt},
  };
  // Streaming the body makes a failure show which input was misread.
  for (const auto& [body, want] : cases) EXPECT_EQ(read_caption_payload(body), want) << body;
}

using State = BridgeRequestReader::State;

// Feeds the request in pieces of `piece` bytes.
BridgeRequestReader read_in_pieces(const std::string& bytes, std::size_t piece) {
  BridgeRequestReader reader;
  // Stops once the reader leaves need_more, so bytes after a complete or refused request are never
  // fed.
  for (std::size_t at = 0; at < bytes.size() && reader.state() == State::need_more; at += piece) {
    reader.feed(std::string_view(bytes).substr(at, piece));
  }
  return reader;
}

TEST(bridge_request, heads_and_bodies_within_the_limits_are_read) {
  struct Case {
    std::string bytes;
    State want;
  };
  // 65,536 bytes is the largest body the cases expect to be read; declaring 65,537 makes the
  // reader give up.
  const std::string big_body(65536, 'x');
  // Traced size for the header-limit cases: "GET /x HTTP/1.1\r\n" is 17 bytes, "X-Long: " is 8,
  // then 16,355 letters and the 4-byte "\r\n\r\n", which makes 16,384. With "+3", only the first
  // three body bytes belong to the request.
  const std::vector<Case> cases = {
      {"GET /health HTTP/1.1\r\nX-Plamo-Token:  t1 \r\nx-plamo-token: t2\r\n\r\n", State::complete},
      {"POST /caption HTTP/1.1\r\nContent-Length: 65536\r\n\r\n" + big_body, State::complete},
      {"POST /caption HTTP/1.1\r\nContent-Length: 65537\r\n\r\n" + big_body + "x", State::give_up},
      {"POST /caption HTTP/1.1\r\nContent-Length: +3\r\n\r\nabcdef", State::complete},
      {"POST /caption HTTP/1.1\r\nContent-Length: -3\r\n\r\nabc", State::give_up},
      {"POST /caption HTTP/1.1\r\nContent-Length: 3x\r\n\r\nabc", State::give_up},
      {"POST /caption HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", State::give_up},
      {"POST /caption HTTP/1.1\r\nContent-Length: 10\r\n\r\nshort", State::need_more},
      {"GET\r\n\r\n", State::give_up},
      {"GET /x HTTP/1.1\r\nX-Long: " + std::string(20000, 'a'), State::give_up},
      // The blank line ends at byte 16,384 (read), or one byte later (not).
      {"GET /x HTTP/1.1\r\nX-Long: " + std::string(16355, 'a') + "\r\n\r\n", State::complete},
      {"GET /x HTTP/1.1\r\nX-Long: " + std::string(16356, 'a') + "\r\n\r\n", State::give_up},
      {"GET /x HTTP/1.1\r\nno colon line\r\n: empty name\r\n\r\n", State::complete},
  };
  // Each case runs in 1-byte pieces, 7-byte pieces and REQUEST_READ_CHUNK pieces, so the outcome
  // must not depend on where the bytes are split.
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, REQUEST_READ_CHUNK}) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(std::to_string(i) + " in pieces of " + std::to_string(piece));
      EXPECT_EQ(read_in_pieces(cases[i].bytes, piece).state(), cases[i].want);
    }
  }
  auto token = read_in_pieces(cases[0].bytes, 5);
  EXPECT_EQ(token.request().method, "GET");
  EXPECT_EQ(token.request().path, "/health");
  // The token header is matched regardless of name case, and the later of the two headers supplies
  // the value.
  EXPECT_EQ(token.request().token, "t2");
  // Content-Length "+3" is taken as 3, so the trailing "def" is left out of the body.
  EXPECT_EQ(read_in_pieces(cases[3].bytes, 4096).request().body, "abc");
  // Ending the stream while the declared 10-byte body has only 5 bytes turns need_more into
  // give_up.
  EXPECT_EQ(read_in_pieces(cases[7].bytes, 4096).end_of_stream(), State::give_up);
}

// An OPTIONS request is a preflight even without a token. A wrong token on an unknown path gives
// unauthorized rather than not_found, and the token comparison is case-sensitive.
TEST(bridge_request, routes_check_the_token_before_the_path) {
  auto request = [](std::string method, std::string path, std::optional<std::string> token) {
    return BridgeRequest{std::move(method), std::move(path), std::move(token), 0, ""};
  };
  const std::string token = "secret-token";
  EXPECT_EQ(route_bridge_request(request("OPTIONS", "/any", std::nullopt), token), BridgeRoute::preflight);
  EXPECT_EQ(route_bridge_request(request("GET", "/health", std::nullopt), token), BridgeRoute::unauthorized);
  EXPECT_EQ(route_bridge_request(request("GET", "/health", "Secret-token"), token), BridgeRoute::unauthorized);
  EXPECT_EQ(route_bridge_request(request("GET", "/nothing", "wrong"), token), BridgeRoute::unauthorized);
  EXPECT_EQ(route_bridge_request(request("GET", "/health", token), token), BridgeRoute::health);
  EXPECT_EQ(route_bridge_request(request("POST", "/caption", token), token), BridgeRoute::caption);
  // Method and path must match exactly: no lowercase method, query string, capital letter or
  // trailing slash is accepted.
  for (auto [method, path] : std::vector<std::pair<std::string, std::string>>{
           {"get", "/health"}, {"GET", "/health?ping=1"}, {"GET", "/Health"}, {"POST", "/caption/"}}) {
    EXPECT_EQ(route_bridge_request(request(method, path, token), token), BridgeRoute::not_found) << method << path;
  }
}

// Reads raw bytes, so whitespace and invalid UTF-8 are compared exactly.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(bridge_token, the_token_file_is_kept_or_replaced) {
  struct Case {
    std::optional<std::string> content;  // none: no file
    bool kept;
  };
  // Exactly 32 characters is kept while 31 is replaced, and surrounding spaces and a newline are
  // ignored when judging the file.
  const std::string thirty_two(32, '#');
  const std::vector<Case> cases = {
      {std::nullopt, false},
      {"", false},
      {std::string(31, 'a'), false},
      {thirty_two, true},
      {"  " + thirty_two + "\n", true},
      {std::string("\xff\xfe") + thirty_two, false},
  };
  for (const auto& [content, kept] : cases) {
    SCOPED_TRACE(content.value_or("(no file)"));
    ardevo::testing::TempDir home;
    const auto folder = home / "config" / "com.tovaro.velparo.free";
    const auto file = folder / BRIDGE_TOKEN_FILE;
    if (content) {
      std::filesystem::create_directories(folder);
      std::ofstream(file, std::ios::binary) << *content;
      // Making the file 0644 first lets the mode check below show that the loader narrows a kept
      // file to 0600 too.
      ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    }
    const std::string token = load_or_create_bridge_token(folder);
    // Readable by its owner alone, whether it was kept or written anew.
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    if (kept) {
      EXPECT_EQ(token, thirty_two);
      // A kept file is left byte for byte as it was, padding included, while the returned token is
      // trimmed.
      EXPECT_EQ(read_file(file), *content);  // not rewritten
      continue;
    }
    // A new token is 64 lowercase hex characters, written as the whole file with no newline, and
    // the next load returns it unchanged.
    EXPECT_EQ(token.size(), 64U);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(read_file(file), token);
    EXPECT_EQ(load_or_create_bridge_token(folder), token);
  }
  // Without a folder each call makes another token.
  EXPECT_NE(load_or_create_bridge_token(std::nullopt), load_or_create_bridge_token(std::nullopt));
}

TEST(bridge_token, the_extension_folder_needs_a_manifest_file) {
  ardevo::testing::TempDir dir;
  const auto with_manifest = dir / "good" / "extension";
  const auto manifest_folder = dir / "odd" / "extension";
  std::filesystem::create_directories(with_manifest);
  // A directory named manifest.json is created here, so this candidate has a manifest path that is
  // not a file.
  std::filesystem::create_directories(manifest_folder / "manifest.json");
  std::ofstream(with_manifest / "manifest.json") << "{}";
  std::filesystem::create_symlink(with_manifest, dir / "link");
  // The first candidate holding a manifest.json file wins: a missing folder and a folder-shaped
  // manifest are skipped. The result for the symlink is the target's path, not the link's.
  EXPECT_EQ(locate_extension_dir({dir / "missing", manifest_folder, dir / "link"}), with_manifest.string());
  EXPECT_EQ(locate_extension_dir({manifest_folder}), std::nullopt);

  const auto info = bridge_info_json("tok", std::nullopt);
  // With no extension folder, extensionDir is written as JSON null next to the token and port.
  EXPECT_EQ(info.dump(), R"({"token":"tok","port":17962,"extensionDir":null})");
}

}  // namespace
}  // namespace ardevo::live
