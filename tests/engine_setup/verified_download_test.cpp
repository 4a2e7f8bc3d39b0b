/*
 * Tests fetch_engine_archive against a local fake HTTP file server, one fresh Download fixture per
 * test or per case. Each test sets what the server serves (body, announced length, stalls,
 * pieces), runs the fetch and then checks four things. These are the returned error text, the
 * destination's bytes, whether a ".part" file is left behind, and the server's log of requests and
 * their arrival times. Progress is checked through the events the reporter writes into the
 * ProgressLog. Cancellation is driven by the fixture's atomic flag, and disk failures by a scoped
 * FileSizeLimit.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine_setup/verified_download.h"
#include "engine_test_support.h"
#include "fakes/http_file_server.h"
#include "fakes/loopback_port.h"
#include "files/test_support.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HttpFileServer;
using testing::HttpRoute;
using testing::ProgressLog;
using testing::TempDir;

// Fixture whose record() takes its digest and size from body, so any change a test makes to the
// served bytes alone makes the fetch see a mismatch.
struct Download {
  HttpFileServer server;
  TempDir dir;
  ProgressLog log;
  // A reporter of 4 steps, so the first download event reads step 1 of 4 with the "Downloading"
  // label passed by fetch.
  EngineProgressReporter reporter{4, log.sink()};
  std::atomic<bool> cancel{false};
  std::string body = testing::pattern_bytes(300'000);
  // The fixture does not create the "models" folder; tests that seed a destination create it
  // themselves before writing.
  fs::path destination = dir / "models" / "model.gguf";

  // Computed on each call, so a test that replaces body first (as the 40,000-byte test does) gets
  // a matching digest and size.
  EngineDownload record(std::string_view path = "/model.gguf") const {
    return {"model.gguf", server.url(path), testing::sha256_hex(body), body.size()};
  }
  std::expected<void, std::string> fetch(const EngineDownload& record) {
    return fetch_engine_archive(reporter, cancel, "Downloading", record, destination);
  }
  // Builds a copy of destination before appending, because += on the member itself would change
  // the path every later call uses.
  bool part_left() const { return fs::exists(fs::path(destination) += ".part"); }
};

TEST(VerifiedDownload, exact_bytes_arrive_with_the_user_agent_and_no_range_request) {
  Download d;
  d.server.serve("/model.gguf", {.body = d.body});
  ASSERT_TRUE(d.fetch(d.record()));
  EXPECT_EQ(testing::read_file(d.destination), d.body);
  EXPECT_FALSE(d.part_left());
  const auto requests = d.server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("User-Agent"), "Ardevo");
  // An empty Range header shows the transfer starts from byte zero rather than resuming.
  EXPECT_EQ(requests[0].header("Range"), "");
  const auto events = d.log.events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front(), (nlohmann::json{{"step", 1}, {"steps", 4}, {"label", "Downloading"},
                                            {"done", 0}, {"total", d.body.size()}}));
  EXPECT_EQ(events.back()["done"], d.body.size());
  // No event ever reports more bytes done than its total.
  for (const auto& event : events) EXPECT_LE(event["done"], event["total"]);
}

// A length other than the record's is refused as soon as it is known (the
// announced length, or the byte past the size), with the same text.
TEST(VerifiedDownload, a_body_of_another_size_or_content_fails_and_leaves_no_part_file) {
  const std::string corrupted = "The downloaded file is corrupted (model.gguf)";
  struct Case {
    std::string name;
    int delta;        // bytes added to (or taken from) the body
    bool announced;   // whether Content-Length is sent
    bool flipped;     // one byte changed, the length kept
  } cases[] = {
      {"one byte short, announced", -1, true, false},
      {"one byte long, announced", +1, true, false},
      {"one byte long, unannounced", +1, false, false},
      {"one byte short, unannounced", -1, false, false},
      {"one byte changed", 0, true, true},
  };
  for (const auto& c : cases) {
    Download d;
    std::string served = d.body;
    // -1 drops the last byte and +1 appends an 'x'; flipped xors byte 1000, so the length stays
    // 300,000 and only the digest can tell.
    if (c.delta < 0) served.pop_back();
    if (c.delta > 0) served.push_back('x');
    if (c.flipped) served[1000] ^= 1;
    d.server.serve("/model.gguf", {.body = served, .announce_length = c.announced});
    auto fetched = d.fetch(d.record());
    ASSERT_FALSE(fetched) << c.name;
    EXPECT_EQ(fetched.error(), corrupted) << c.name;
    EXPECT_FALSE(d.part_left()) << c.name;
    EXPECT_FALSE(fs::exists(d.destination)) << c.name;
    // Three requests per case: a body refused for size or digest is fetched again, twice more,
    // before the error is returned.
    EXPECT_EQ(d.server.requests().size(), 3u) << c.name << ": a wrong body is tried again";
  }
}

TEST(VerifiedDownload, an_endless_body_stops_at_the_expected_size_before_it_fills_the_disk) {
  Download d;
  // 40 MB without a length, against a record of 300 kB and a "disk" of 1 MB:
  // writing on past the record's size would end in the disk's failure.
  d.server.serve("/model.gguf", {.body = testing::pattern_bytes(40'000'000), .announce_length = false});
  // Declared outside the block so the FileSizeLimit ends before the assertions run.
  std::expected<void, std::string> fetched;
  {
    testing::FileSizeLimit limit(1'000'000);
    fetched = d.fetch(d.record());
  }
  ASSERT_FALSE(fetched);
  // The corrupted text rather than the disk message shows writing stopped past 300,000 bytes, well
  // below the 1,000,000-byte limit.
  EXPECT_EQ(fetched.error(), "The downloaded file is corrupted (model.gguf)");
  EXPECT_FALSE(d.part_left());
}

TEST(VerifiedDownload, not_found_is_tried_three_times_two_seconds_apart) {
  Download d;
  auto fetched = d.fetch(d.record("/missing"));
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error(),
            "Download failed (model.gguf): The requested URL returned error: 404");
  const auto requests = d.server.requests();
  ASSERT_EQ(requests.size(), 3u);
  for (std::size_t i = 1; i < requests.size(); ++i) {
    const auto gap = requests[i].received_at - requests[i - 1].received_at;
    // 1900 ms leaves slack under the two-second wait between the three attempts.
    EXPECT_GE(gap, 1900ms);
  }
}

TEST(VerifiedDownload, no_answering_server_gives_the_clients_text_alone) {
  Download d;
  // A free loopback port with nothing listening, so the connect itself fails and the client's text
  // follows the "Download failed" prefix.
  const std::string port = std::to_string(testing::free_loopback_port());
  auto fetched = d.fetch({"model.gguf", "http://127.0.0.1:" + port + "/model.gguf", testing::sha256_hex(d.body),
                          d.body.size()});
  ASSERT_FALSE(fetched);
  EXPECT_TRUE(fetched.error().starts_with("Download failed (model.gguf): Failed to connect to 127.0.0.1 port " +
                                          port + " "))
      << fetched.error();
  EXPECT_TRUE(fetched.error().ends_with(": Couldn't connect to server")) << fetched.error();
  EXPECT_FALSE(d.part_left());
}

TEST(VerifiedDownload, a_cancel_during_a_stalled_transfer_is_seen_within_a_second) {
  Download d;
  d.server.serve("/model.gguf", {.body = d.body, .stall_after = 1000});
  std::thread canceller([&] {
    // The cancel lands while the transfer is stalled after its first 1000 bytes, long before any
    // read time limit.
    std::this_thread::sleep_for(300ms);
    d.cancel = true;
  });
  // The stalled transfer would otherwise fail on its 60 s read limit, not as
  // cancelled.
  auto fetched = d.fetch(d.record());
  canceller.join();
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error(), "Cancelled");
  EXPECT_FALSE(d.part_left());
  EXPECT_EQ(d.server.requests().size(), 1u) << "no further attempt after a cancel";
}

TEST(VerifiedDownload, slow_pieces_give_events_at_least_200_ms_apart_but_the_first_and_last) {
  Download d;
  d.body = testing::pattern_bytes(40'000);
  // 40 pieces of 1000 bytes, 25 ms apart, last about one second; at one event per 200 ms that
  // gives roughly five events plus the first and last, hence the bound of 10.
  d.server.serve("/model.gguf", {.body = d.body, .piece_size = 1000, .piece_pause = 25ms});
  ASSERT_TRUE(d.fetch(d.record()));
  const auto events = d.log.events();
  const auto times = d.log.times();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.back()["done"], d.body.size());
  // Between the step's first event and the final one, the rule holds.
  for (std::size_t i = 2; i + 1 < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 199ms) << i;
  EXPECT_LT(events.size(), 10u);
}

TEST(VerifiedDownload, a_destination_with_the_right_bytes_is_kept_without_a_request) {
  Download d;
  fs::create_directories(d.destination.parent_path());
  testing::write_file(d.destination, d.body);
  ASSERT_TRUE(d.fetch(d.record()));
  EXPECT_TRUE(d.server.requests().empty());
  const auto events = d.log.events();
  // Exactly two events, 0 and the full size, are reported even though nothing is transferred.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["done"], 0);
  EXPECT_EQ(events[1]["done"], d.body.size());
}

TEST(VerifiedDownload, a_destination_of_the_right_size_but_other_bytes_is_replaced) {
  Download d;
  fs::create_directories(d.destination.parent_path());
  // Same size but other bytes: the size alone is not enough to keep the file, so it is fetched
  // again and overwritten.
  testing::write_file(d.destination, std::string(d.body.size(), 'z'));
  d.server.serve("/model.gguf", {.body = d.body});
  ASSERT_TRUE(d.fetch(d.record()));
  EXPECT_EQ(testing::read_file(d.destination), d.body);
}

TEST(VerifiedDownload, a_digest_written_in_capitals_never_matches) {
  Download d;
  d.server.serve("/model.gguf", {.body = d.body});
  EngineDownload record = d.record();
  // Upper-casing the record's hex digest makes it differ from the computed one, so the comparison
  // is case-sensitive.
  for (auto& c : record.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto fetched = d.fetch(record);
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error(), "The downloaded file is corrupted (model.gguf)");
}

TEST(VerifiedDownload, a_write_failure_gives_the_disk_message_and_removes_the_part_file) {
  Download d;
  d.server.serve("/model.gguf", {.body = d.body});
  std::expected<void, std::string> fetched;
  {
    // 100,000 bytes is below the 300,000-byte body, so the write fails partway and the part file
    // must be removed.
    testing::FileSizeLimit limit(100'000);
    fetched = d.fetch(d.record());
  }
  ASSERT_FALSE(fetched);
  EXPECT_TRUE(fetched.error().starts_with("Couldn't write the file (the disk may be full): "))
      << fetched.error();
  EXPECT_NE(fetched.error().find("(os error 27)"), std::string::npos) << fetched.error();
  EXPECT_FALSE(d.part_left());
}

}  // namespace
}  // namespace ardevo
