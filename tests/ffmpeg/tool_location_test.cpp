/*
 * Checks where FFmpeg and ffprobe are looked for. A runtime-folder copy whose version probe passes
 * is preferred over PATH. A broken runtime copy falls through to a working one on PATH, or is
 * still named when nothing else exists. Bare command names come back when neither place has
 * anything. The probe itself must start the file with the single argument -version and see exit
 * code 0.
 */
#include <gtest/gtest.h>

#include "ffmpeg/ffmpeg.h"
#include "isolated_tools.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
using testing::IsolatedTools;
using testing::write_fake_tool;

using ToolLocation = IsolatedTools;

TEST_F(ToolLocation, nothing_found_anywhere_means_ffmpeg_is_unavailable) {
  EXPECT_FALSE(ffmpeg_available());
  EXPECT_FALSE(find_working_ffmpeg());
  // With nothing found, the resolvers fall back to the bare names instead of failing.
  EXPECT_EQ(resolve_ffmpeg_path(), fs::path("ffmpeg"));
  EXPECT_EQ(resolve_ffprobe_path(), fs::path("ffprobe"));
}

TEST_F(ToolLocation, provisioned_copy_is_preferred_over_path) {
  write_fake_tool(runtime_dir() / "ffmpeg");
  write_fake_tool(runtime_dir() / "ffprobe");
  write_fake_tool(path_bin() / "ffmpeg");
  EXPECT_TRUE(ffmpeg_available());
  EXPECT_EQ(resolve_ffmpeg_path(), runtime_dir() / "ffmpeg");
  EXPECT_EQ(resolve_ffprobe_path(), runtime_dir() / "ffprobe");
}

TEST_F(ToolLocation, broken_provisioned_copy_does_not_hide_a_working_one_on_path) {
  // The second argument makes the fake tool exit non-zero, so its probe fails.
  write_fake_tool(runtime_dir() / "ffmpeg", 1);
  write_fake_tool(path_bin() / "ffmpeg");
  EXPECT_TRUE(ffmpeg_available());
  EXPECT_EQ(resolve_ffmpeg_path(), fs::path("ffmpeg"));
}

TEST_F(ToolLocation, broken_provisioned_copy_alone_is_still_named_but_unavailable) {
  write_fake_tool(runtime_dir() / "ffmpeg", 1);
  EXPECT_FALSE(ffmpeg_available());
  // The broken copy is still returned by name even though ffmpeg_available reports false.
  EXPECT_EQ(resolve_ffmpeg_path(), runtime_dir() / "ffmpeg");
}

TEST_F(ToolLocation, runtime_tool_is_found_by_name_whatever_its_kind) {
  EXPECT_FALSE(find_runtime_tool("ffmpeg"));
  fs::create_directories(runtime_dir() / "ffprobe");
  // A directory named ffprobe is found too, so find_runtime_tool goes by name only, not by whether
  // the entry can be run.
  EXPECT_EQ(find_runtime_tool("ffprobe"), runtime_dir() / "ffprobe");
  EXPECT_EQ(ffmpeg_runtime_dir(), runtime_dir());
}

TEST_F(ToolLocation, version_probe_needs_a_start_and_exit_code_zero) {
  write_fake_tool(temp_ / "ok");
  write_fake_tool(temp_ / "fails", 3);
  // Written as a plain file rather than a tool, it has no execute permission and cannot start.
  testing::write_file(temp_ / "not-executable", "#!/bin/sh\nexit 0\n");
  EXPECT_TRUE(probe_tool_version(temp_ / "ok"));
  EXPECT_FALSE(probe_tool_version(temp_ / "fails"));
  EXPECT_FALSE(probe_tool_version(temp_ / "not-executable"));
  // A path that does not exist fails the probe instead of raising an error.
  EXPECT_FALSE(probe_tool_version(temp_ / "missing"));
}

TEST_F(ToolLocation, version_probe_passes_exactly_one_argument) {
  // The script exits 0 only when given exactly one argument equal to -version; any other call
  // exits 9.
  testing::write_script(temp_ / "strict", "[ \"$#\" = 1 ] && [ \"$1\" = -version ] && exit 0\nexit 9\n");
  EXPECT_TRUE(probe_tool_version(temp_ / "strict"));
}

}  // namespace
}  // namespace ardevo
