/*
 * Checks how FFmpeg tools that have been located or provisioned are remembered across calls. The
 * fixture extends IsolatedTools with a local HTTP file server that can serve a build archive
 * pinned to its SHA-256. It also writes tool scripts that append one line to a shared log on every
 * run, so probes() counts the version probes that really ran. Tests locate tools on PATH or in the
 * runtime folder, then change, remove or restore those files. They check that a cached answer is
 * reused only while its file stays the same, and that a download happens only when a tool is
 * missing.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "core/messages.h"
#include "core/shared_states.h"
#include "fakes/http_file_server.h"
#include "ffmpeg/ffmpeg.h"
#include "isolated_tools.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kArchivePath = "/ffmpeg-build.tar.xz";

class ToolCache : public testing::IsolatedTools {
 protected:
  // The download source is set from construction, so every test can reach provisioning. Until
  // serve_build_archive runs, nothing is served at kArchivePath, and the failure test relies on
  // that.
  ToolCache() { ready_.download_source = DownloadSource{server_.url(kArchivePath), testing::sha256_hex("")}; }

  // Serves a build archive, pinned to its digest.
  void serve_build_archive() {
    const std::string body = testing::make_build_archive();
    server_.serve(kArchivePath, {.body = body});
    // The digest is taken from the exact body being served, so the downloaded archive matches what
    // is pinned.
    ready_.download_source->sha256 = testing::sha256_hex(body);
  }

  // A stand-in that answers "-version" with 0 and logs "<name> probe" for it.
  void write_logging_tool(const fs::path& path, std::string_view name) {
    // Appending with >> gives one log line per run, so probes from several tools and several calls
    // add up in one file.
    testing::write_script(path, "echo '" + std::string(name) + " probe' >> '" +
                                    log_path().string() + "'\nexit 0\n");
  }

  std::size_t probes() const {
    // A missing log means no script has run yet, which counts as zero probes rather than an error.
    if (!fs::exists(log_path())) return 0;
    std::istringstream in(testing::read_file(log_path()));
    std::size_t count = 0;
    // Each run writes exactly one line, so lines equal probes. For example, ffmpeg and ffprobe
    // probed once each gives 2.
    for (std::string line; std::getline(in, line);) ++count;
    return count;
  }

  fs::path log_path() const { return temp_ / "probes.log"; }

  testing::HttpFileServer server_;
  FfmpegReady ready_;
};

TEST_F(ToolCache, a_located_tool_is_probed_once_while_it_stays_the_same_file) {
  write_logging_tool(path_bin() / "ffmpeg", "ffmpeg");
  write_logging_tool(path_bin() / "ffprobe", "ffprobe");
  // Three rounds of locate and ensure calls would log at least six probes without a cache. The
  // expected total of 2 means each tool was probed once and every later call reused that result.
  for (int call = 0; call < 3; ++call) {
    EXPECT_EQ(locate_ffmpeg(ready_), fs::path("ffmpeg"));
    EXPECT_EQ(locate_ffprobe(ready_), fs::path("ffprobe"));
    auto tools = ensure_ffmpeg_tools(ready_);
    ASSERT_TRUE(tools) << tools.error();
    EXPECT_EQ(tools->ffmpeg, fs::path("ffmpeg"));
    EXPECT_EQ(tools->ffprobe, fs::path("ffprobe"));
  }
  EXPECT_EQ(probes(), 2u);
  // Tools found on PATH are enough, so no archive is requested.
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ToolCache, a_located_file_that_vanished_or_changed_is_looked_for_again) {
  fs::create_directories(runtime_dir());
  write_logging_tool(runtime_dir() / "ffmpeg", "runtime");
  write_logging_tool(path_bin() / "ffmpeg", "path");
  // The runtime copy wins over PATH and is the only one probed, so the log holds one line.
  ASSERT_EQ(locate_ffmpeg(ready_), runtime_dir() / "ffmpeg");
  ASSERT_EQ(probes(), 1u);

  // Replaced by a file that no longer starts: the next candidate is probed.
  testing::write_fake_tool(runtime_dir() / "ffmpeg", 1);
  // write_fake_tool does not log, so the count rising from 1 to 2 is the PATH copy's probe after
  // the rewritten runtime copy failed.
  EXPECT_EQ(locate_ffmpeg(ready_), fs::path("ffmpeg"));
  EXPECT_EQ(probes(), 2u);

  // Removed from PATH: nothing is left, and nothing is remembered.
  fs::remove(path_bin() / "ffmpeg");
  EXPECT_EQ(locate_ffmpeg(ready_), std::nullopt);
  // Even with no working tool, ffmpeg_program still names the runtime copy.
  EXPECT_EQ(ffmpeg_program(ready_), runtime_dir() / "ffmpeg");

  // Put back: found on the next call without any provisioning.
  write_logging_tool(path_bin() / "ffmpeg", "path");
  EXPECT_EQ(locate_ffmpeg(ready_), fs::path("ffmpeg"));
  EXPECT_EQ(locate_ffmpeg(ready_), fs::path("ffmpeg"));
  // The failed lookup cached nothing, so the first call probes PATH again; the second call reuses
  // it, giving one new line, 2 to 3.
  EXPECT_EQ(probes(), 3u);
}

TEST_F(ToolCache, made_unexecutable_counts_as_changed) {
  write_logging_tool(path_bin() / "ffmpeg", "ffmpeg");
  ASSERT_EQ(locate_ffmpeg(ready_), fs::path("ffmpeg"));
  // Only the permissions change here, not the content, and that alone must invalidate the cached
  // result.
  fs::permissions(path_bin() / "ffmpeg", fs::perms::owner_read);
  EXPECT_EQ(locate_ffmpeg(ready_), std::nullopt);
}

TEST_F(ToolCache, provisioning_replaces_the_tools_located_before_it) {
  // Only ffprobe is on PATH, so it is what was located before ffmpeg came.
  write_logging_tool(path_bin() / "ffprobe", "path ffprobe");
  // Locating ffprobe first puts a PATH answer into the cache before provisioning runs.
  ASSERT_EQ(locate_ffprobe(ready_), fs::path("ffprobe"));
  serve_build_archive();

  // ffmpeg is missing, so this downloads; afterwards both tools point into the runtime folder,
  // replacing the earlier PATH ffprobe.
  auto tools = ensure_ffmpeg_tools(ready_);
  ASSERT_TRUE(tools) << tools.error();
  EXPECT_EQ(tools->ffmpeg, runtime_dir() / "ffmpeg");
  EXPECT_EQ(tools->ffprobe, runtime_dir() / "ffprobe");
  EXPECT_EQ(locate_ffprobe(ready_), runtime_dir() / "ffprobe");
  EXPECT_EQ(server_.requests().size(), 1u);
  // The last progress phase recorded must be "done".
  EXPECT_EQ(testing::recorded_phases().back(), "done");
}

TEST_F(ToolCache, a_vanished_provisioned_ffmpeg_is_provisioned_again) {
  serve_build_archive();
  ASSERT_TRUE(ensure_ffmpeg_tools(ready_));
  // The deleted binary must be noticed instead of answered from the cache, and the second request
  // shows a fresh download.
  fs::remove(runtime_dir() / "ffmpeg");
  auto tools = ensure_ffmpeg_tools(ready_);
  ASSERT_TRUE(tools) << tools.error();
  EXPECT_EQ(tools->ffmpeg, runtime_dir() / "ffmpeg");
  EXPECT_EQ(server_.requests().size(), 2u);
}

TEST_F(ToolCache, failed_provisioning_gives_the_setup_message) {
  // No archive is served, so the download fails; the error is the bilingual setup prefix followed
  // by the download reason.
  auto tools = ensure_ffmpeg_tools(ready_);
  ASSERT_FALSE(tools);
  const std::string prefix = bilingual("FFmpeg の準備に失敗しました", "Couldn't set up FFmpeg");
  EXPECT_TRUE(tools.error().starts_with(prefix + ": Failed to download FFmpeg: "))
      << tools.error();
  // ready_.ffmpeg is read under ready_.lock, and a failed setup must leave it unset.
  std::scoped_lock guard(ready_.lock);
  EXPECT_FALSE(ready_.ffmpeg);
}

}  // namespace
}  // namespace ardevo
