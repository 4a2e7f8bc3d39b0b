// The three lists of media extensions agree: the back end's media kinds, the
// page's media kinds (read by running the page module under Node) and the
// asset server's content types.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "files/media_kind.h"
#include "platform/process.h"
#include "shell/gtk/asset_request.h"

namespace ardevo::gtk {
namespace {

// Imports the page module named by the first argument after the script and prints its three
// extension arrays as one JSON object on standard output.
constexpr const char* kReadPageLists = R"(
import { pathToFileURL } from "node:url";
const kinds = await import(pathToFileURL(process.argv[1]).href);
console.log(JSON.stringify({
  audio: kinds.AUDIO_EXTENSIONS, video: kinds.VIDEO_EXTENSIONS, image: kinds.IMAGE_EXTENSIONS,
}));
)";

// Any launch failure, nonzero exit or unparsable output throws, which fails the test that called
// it.
nlohmann::json page_lists() {
  SpawnOptions options;
  options.argv = {ARDEVO_NODE_PROGRAM, "--input-type=module", "-e", kReadPageLists,
                  ARDEVO_PAGE_MEDIA_KINDS};
  // The timeout keeps a stalled Node process from hanging the test.
  auto run = run_process(options, {.timeout = std::chrono::seconds(30)});
  if (!run) throw std::runtime_error(run.error());
  if (!run->status.success()) throw std::runtime_error(run->err);
  return nlohmann::json::parse(run->out);
}

TEST(MediaTypes, BackEndPageAndAssetServerAgreeOnEveryMediaExtension) {
  struct Kind {
    const char* name;
    std::span<const std::string_view> back_end;
    std::string_view type_prefix;
  };
  const nlohmann::json page = page_lists();
  for (const Kind& kind : {Kind{"audio", audio_extensions(), "audio/"},
                           Kind{"video", video_extensions(), "video/"},
                           Kind{"image", image_extensions(), "image/"}}) {
    SCOPED_TRACE(kind.name);
    // Set comparison ignores order and repeats, so the size check that follows is what catches an
    // extension listed twice by the page.
    const std::set<std::string> back_end(kind.back_end.begin(), kind.back_end.end());
    const auto page_list = page.at(kind.name).get<std::vector<std::string>>();
    ASSERT_FALSE(back_end.empty());
    EXPECT_EQ(std::set<std::string>(page_list.begin(), page_list.end()), back_end);
    EXPECT_EQ(page_list.size(), back_end.size()) << "the page lists an extension twice";
    for (const std::string& extension : back_end) {
      // Each back-end extension is put on a sample path. Its served type must start with the
      // kind's prefix, so an extension that falls back to application/octet-stream fails.
      const std::string_view type = content_type_for("/media/clip." + extension);
      EXPECT_TRUE(type.starts_with(kind.type_prefix)) << extension << " is served as " << type;
    }
  }
}

}  // namespace
}  // namespace ardevo::gtk
