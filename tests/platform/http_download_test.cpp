/*
 * Tests download_to_file against a local HttpFileServer whose routes set the body size, whether
 * and what length is announced, and how the body is paced in pieces. Each test builds a
 * DownloadRequest whose target is inside a fresh TempDir. It then checks whether the download
 * succeeded, which failure kind it reported, what was left in the target file, and what progress
 * reports reached on_progress.
 */
#include "platform/http_download.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "fakes/http_file_server.h"
#include "support/temp_dir.h"

namespace ardevo::testing {
namespace {

// Binary mode keeps every byte, so the size checks count exactly what the download wrote.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(HttpDownload, a_transfer_that_stalls_past_the_read_limit_fails_partway) {
  TempDir temp;
  HttpFileServer server;
  // 4096 bytes in four 1024-byte pieces with 30 s between pieces, so every wait after a piece is
  // far longer than the 1 s read_timeout set below.
  server.serve("/stall", {.body = std::string(4096, 'x'),
                          .piece_size = 1024,
                          .piece_pause = std::chrono::seconds(30)});
  DownloadRequest request{.url = server.url("/stall"),
                          .user_agent = "test",
                          .target = temp / "file",
                          .read_timeout = std::chrono::seconds(1)};
  // Without the read limit the pieces would all arrive, 30 s apart, and the
  // download would succeed.
  auto result = download_to_file(request);
  ASSERT_FALSE(result);
  // partway is the failure kind for a transfer that began and then stopped; cause is streamed only
  // to explain a mismatch.
  EXPECT_EQ(result.error().kind, DownloadFailureKind::partway) << result.error().cause;
}

TEST(HttpDownload, a_body_larger_than_the_limit_is_refused_or_stopped_at_the_limit) {
  // file_made says whether the refusal leaves a target file. A refusal from the announced length
  // writes nothing, while a body stopped at the limit leaves a file of at most size_limit bytes.
  struct Case {
    std::string name;
    HttpRoute route;
    bool file_made;
  } cases[] = {
      // The announced length decides before anything is written.
      {"announced", {.body = std::string(5000, 'x')}, false},
      {"announced larger than sent", {.body = std::string(100, 'x'), .announced_length = 5000}, false},
      // Without a length the body is stopped once it passes the limit.
      {"unannounced", {.body = std::string(3'000'000, 'x'), .announce_length = false}, true},
  };
  for (auto& c : cases) {
    TempDir temp;
    HttpFileServer server;
    server.serve("/big", c.route);
    DownloadRequest request{.url = server.url("/big"), .user_agent = "test",
                            .target = temp / "f", .size_limit = 4096};
    auto result = download_to_file(request);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().kind, DownloadFailureKind::too_large) << c.name << ": " << result.error().cause;
    // A 3,000,000-byte body with no announced length against a 4096 limit must leave a file
    // holding no more than 4096 bytes.
    EXPECT_EQ(std::filesystem::exists(temp / "f"), c.file_made) << c.name;
    if (c.file_made) {
      EXPECT_LE(std::filesystem::file_size(temp / "f"), 4096u) << c.name;
    }
  }
  // A body of exactly 4096 bytes with no announced length is accepted in full, so reaching
  // size_limit exactly is not a failure.
  TempDir temp;
  HttpFileServer server;
  server.serve("/fits", {.body = std::string(4096, 'x'), .announce_length = false});
  DownloadRequest request{.url = server.url("/fits"), .user_agent = "test", .target = temp / "f",
                          .size_limit = 4096};
  EXPECT_TRUE(download_to_file(request));
  EXPECT_EQ(read_file(temp / "f").size(), 4096u);
}

TEST(HttpDownload, progress_reports_the_first_every_piece_and_the_last) {
  TempDir temp;
  HttpFileServer server;
  // 3000 bytes in three 1000-byte pieces with short pauses, so at least three separate progress
  // reports are expected.
  server.serve("/file", {.body = std::string(3000, 'x'), .piece_size = 1000,
                         .piece_pause = std::chrono::milliseconds(5)});
  std::vector<DownloadProgress> seen;
  DownloadRequest request{.url = server.url("/file"), .user_agent = "test", .target = temp / "f"};
  request.on_progress = [&](const DownloadProgress& progress) { seen.push_back(progress); };
  ASSERT_TRUE(download_to_file(request));
  ASSERT_GE(seen.size(), 3u);
  // The first report is flagged first and already knows the 3000-byte total; the last is flagged
  // last and has received all 3000 bytes.
  EXPECT_TRUE(seen.front().first);
  EXPECT_EQ(seen.front().total, 3000u);
  EXPECT_TRUE(seen.back().last);
  EXPECT_EQ(seen.back().received, 3000u);
  EXPECT_EQ(read_file(temp / "f").size(), 3000u);
}

}  // namespace
}  // namespace ardevo::testing
