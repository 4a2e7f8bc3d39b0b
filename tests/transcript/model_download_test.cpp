// The model download against a local server: lengths announced or not, cut
// bodies, slow pieces, error statuses, bodies that are no model, cancels.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "fakes/http_file_server.h"
#include "fakes/loopback_port.h"
#include "support/temp_dir.h"
#include "transcript/model_download.h"
#include "whisper_fixture.h"

namespace ardevo {
namespace {

using namespace std::chrono_literals;
using testing::HttpFileServer;
using testing::HttpRoute;
using testing::TempDir;

// The test model is read from disk once and kept for every test in this file.
const std::string& model_bytes() {
  static const std::string bytes = [] {
    std::ifstream file(testing::random_test_model(), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
  }();
  return bytes;
}

// The time of each event lets the pacing test measure the gaps between events.
struct TimedEvent {
  TranscriptProgress event;
  std::chrono::steady_clock::time_point at;
};

struct Download {
  std::expected<void, std::string> result;
  std::vector<TimedEvent> events;
  std::filesystem::path model;
  std::chrono::steady_clock::time_point started;
};

// Serves the route on a fresh local server and runs one download to a model path inside dir. When
// cancel_after is given, a separate thread sets the flag after that delay.
Download run_download(const TempDir& dir, const HttpRoute& route, std::atomic<bool>& cancel,
                      std::optional<std::chrono::milliseconds> cancel_after = std::nullopt) {
  HttpFileServer server;
  server.serve("/model.bin", route);
  Download run;
  run.model = dir / "whisper" / "ggml-large-v3-turbo.bin";
  std::mutex lock;
  // The emitter appends under a mutex, so events stay whole even when they come from another
  // thread.
  const TranscriptEmitter emit = [&](const TranscriptProgress& event) {
    std::scoped_lock guard(lock);
    run.events.push_back({event, std::chrono::steady_clock::now()});
  };
  std::jthread canceller;
  if (cancel_after) {
    // The jthread joins when run_download returns, so a download that ends before the delay still
    // waits out the sleep.
    canceller = std::jthread([&cancel, after = *cancel_after] {
      std::this_thread::sleep_for(after);
      cancel = true;
    });
  }
  run.started = std::chrono::steady_clock::now();
  run.result = download_whisper_model(emit, cancel, run.model, server.url("/model.bin"));
  return run;
}

// A successful run gives "(success)", so the prefix and equality checks against error texts fail
// visibly instead of reading an empty error.
std::string error_of(const Download& run) { return run.result ? "(success)" : run.result.error(); }

// The download writes to a ".partial" file beside the model; this reports whether one was left
// behind.
bool leftovers(const Download& run) {
  std::filesystem::path partial = run.model;
  partial += ".partial";
  return std::filesystem::exists(partial);
}

TEST(ModelDownload, a_complete_model_is_moved_into_place_with_or_without_a_length) {
  for (const bool announce : {true, false}) {
    SCOPED_TRACE(announce ? "length announced" : "no length");
    TempDir dir;
    std::atomic<bool> cancel{false};
    const Download run = run_download(dir, {.body = model_bytes(), .announce_length = announce}, cancel);
    ASSERT_TRUE(run.result.has_value()) << error_of(run);
    EXPECT_EQ(std::filesystem::file_size(run.model), model_bytes().size());
    EXPECT_FALSE(leftovers(run));
    ASSERT_GE(run.events.size(), 2u);
    EXPECT_EQ(run.events[0].event.phase, "download");
    EXPECT_EQ(run.events[0].event.message, "Downloading the AI model…");
    // The first event comes before any bytes, always at 2 percent.
    EXPECT_EQ(run.events[0].event.percent, 2.0);
    for (std::size_t i = 1; i < run.events.size(); ++i) {
      const auto& event = run.events[i].event;
      EXPECT_EQ(event.phase, "download");
      EXPECT_TRUE(event.message.starts_with("Downloading the AI model… (")) << event.message;
      // With a length the percent grows from above 0 up to at most 35; without one it stays at a
      // flat 5.
      if (announce) {
        EXPECT_GT(event.percent, 0.0);
        EXPECT_LE(event.percent, 35.0);
      } else {
        EXPECT_EQ(event.percent, 5.0);
      }
    }
  }
}

TEST(ModelDownload, a_body_that_is_no_complete_model_is_never_kept) {
  const std::string page = "<html><body>Sign in to the network</body></html>";
  struct Case {
    std::string name;
    HttpRoute route;
    std::string error;
  };
  // Each body must be refused: too short for the announced length, cut short with no length, not a
  // model, empty, or an error status. Neither the model nor the partial file may remain.
  const std::vector<Case> cases = {
      {"one byte short of the announced length",
       {.body = model_bytes(), .announced_length = model_bytes().size() + 1},
       "The download was cut off. Please try again"},
      {"a model cut short without a length",
       {.body = model_bytes().substr(0, model_bytes().size() / 2), .announce_length = false},
       "The download was cut off. Please try again"},
      {"a captive portal's page", {.body = page}, "Download failed: The file is not a Whisper model"},
      {"an empty answer", {.body = "", .announce_length = false}, "Download failed: The model file is empty"},
      {"not found", {.status = 404, .body = "missing"}, "Download failed: "},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    TempDir dir;
    std::atomic<bool> cancel{false};
    const Download run = run_download(dir, test.route, cancel);
    EXPECT_TRUE(error_of(run).starts_with(test.error)) << error_of(run);
    EXPECT_FALSE(std::filesystem::exists(run.model));
    EXPECT_FALSE(leftovers(run));
  }
}

// No server at all and an error status alike: the client's text follows
// "Download failed: " and nothing comes after it.
TEST(ModelDownload, no_answering_server_and_an_error_status_give_the_clients_text_alone) {
  TempDir dir;
  std::atomic<bool> cancel{false};
  {
    // A port that is free has no listener, so the connection is refused.
    const std::string port = std::to_string(testing::free_loopback_port());
    const std::string url = "http://127.0.0.1:" + port + "/model.bin";
    const TranscriptEmitter ignore = [](const TranscriptProgress&) {};
    const auto result = download_whisper_model(ignore, cancel, dir / "whisper" / "ggml-large-v3-turbo.bin", url);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Download failed: Failed to connect to 127.0.0.1 port " + port + " "))
        << result.error();
    // The client's own text comes after "Download failed: " unchanged, including the port number
    // and its closing reason.
    EXPECT_TRUE(result.error().ends_with(": Couldn't connect to server")) << result.error();
  }
  const Download not_found = run_download(dir, {.status = 404, .body = "missing"}, cancel);
  EXPECT_EQ(error_of(not_found), "Download failed: The requested URL returned error: 404");
}

TEST(ModelDownload, slow_pieces_give_the_first_event_at_once_then_one_per_250_ms) {
  TempDir dir;
  std::atomic<bool> cancel{false};
  // Adding 1 to a twentieth of the size keeps the body to at most 20 pieces; at 60 ms each that is
  // about 1.2 s of transfer.
  const std::size_t piece = model_bytes().size() / 20 + 1;
  const Download run =
      run_download(dir, {.body = model_bytes(), .piece_size = piece, .piece_pause = 60ms}, cancel);
  ASSERT_TRUE(run.result.has_value()) << error_of(run);
  // The opening 2 percent event is skipped; only the events that report bytes are checked.
  std::vector<TimedEvent> progress(run.events.begin() + 1, run.events.end());
  ASSERT_GE(progress.size(), 3u);
  // The first progress event comes after the first piece, at most a twentieth of the 35 percent
  // range.
  EXPECT_LE(progress.front().event.percent, 35.0 / 20 + 1e-9) << "the first piece is shown at once";
  for (std::size_t i = 1; i < progress.size(); ++i) {
    // Later events are at least about 250 ms apart, with 10 ms of slack for timing.
    EXPECT_GE(progress[i].at - progress[i - 1].at, 240ms);
    EXPECT_GE(progress[i].event.percent, progress[i - 1].event.percent);
    EXPECT_LE(progress[i].event.percent, 35.0);
  }
  // About 1.2 s at one event per 250 ms gives about 5 events plus the first, so 7 is the limit.
  EXPECT_LE(progress.size(), 7u) << "20 pieces over about 1.2 s";
}

TEST(ModelDownload, a_cancel_removes_the_partial_file) {
  TempDir dir;
  std::atomic<bool> cancel{false};
  const Download run = run_download(
      dir, {.body = model_bytes(), .piece_size = model_bytes().size() / 50, .piece_pause = 50ms}, cancel, 300ms);
  EXPECT_EQ(error_of(run), "Canceled");
  EXPECT_FALSE(std::filesystem::exists(run.model));
  EXPECT_FALSE(leftovers(run));
}

TEST(ModelDownload, a_folder_in_the_models_place_fails_at_the_move) {
  TempDir dir;
  std::filesystem::create_directories(dir / "whisper" / "ggml-large-v3-turbo.bin");
  // A folder at the model's path does not count as a present model.
  EXPECT_FALSE(whisper_model_present(dir / "whisper" / "ggml-large-v3-turbo.bin"));
  std::atomic<bool> cancel{false};
  const Download run = run_download(dir, {.body = model_bytes()}, cancel);
  // The body downloads in full, but moving the file onto the folder's place fails with this
  // prefix.
  EXPECT_TRUE(error_of(run).starts_with("Couldn't install the model: ")) << error_of(run);
}

}  // namespace
}  // namespace ardevo
