#include "platform/http_download.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "fakes/http_file_server.h"
#include "support/temp_dir.h"

namespace ardevo::testing {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(HttpDownload, a_transfer_that_stalls_past_the_read_limit_fails_partway) {
  TempDir temp;
  HttpFileServer server;
  server.serve("/stall", {.body = std::string(4096, 'x'),
                          .piece_size = 1024,
                          .piece_pause = std::chrono::seconds(30)});
  DownloadRequest request{.url = server.url("/stall"),
                          .user_agent = "test",
                          .target = temp / "file",
                          .read_timeout = std::chrono::seconds(1)};
  const auto started = std::chrono::steady_clock::now();
  auto result = download_to_file(request);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, DownloadFailureKind::partway) << result.error().cause;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST(HttpDownload, progress_reports_the_first_every_piece_and_the_last) {
  TempDir temp;
  HttpFileServer server;
  server.serve("/file", {.body = std::string(3000, 'x'), .piece_size = 1000,
                         .piece_pause = std::chrono::milliseconds(5)});
  std::vector<DownloadProgress> seen;
  DownloadRequest request{.url = server.url("/file"), .user_agent = "test", .target = temp / "f"};
  request.on_progress = [&](const DownloadProgress& progress) { seen.push_back(progress); };
  ASSERT_TRUE(download_to_file(request));
  ASSERT_GE(seen.size(), 3u);
  EXPECT_TRUE(seen.front().first);
  EXPECT_EQ(seen.front().total, 3000u);
  EXPECT_TRUE(seen.back().last);
  EXPECT_EQ(seen.back().received, 3000u);
  EXPECT_EQ(read_file(temp / "f").size(), 3000u);
}

}  // namespace
}  // namespace ardevo::testing
