/*
 * Runs run_image_upscale_job from start to end against the engine the fixture installs, checking
 * the events, the engine's arguments, the output's format and size, and the handling of failures.
 * Each run first passes begin_upscale_job, whose result is the engine model name handed to the
 * job, then runs the job on the test thread; afterwards busy and the child slot must be clear and
 * no job folder left. The FAKE_UPSCALER_MODE environment variable picks how the engine behaves, so
 * failing, empty, truncated and hanging runs can be made.
 */
#include "upscale/image_job.h"

#include "upscale_test_support.h"

namespace ardevo::testing {
namespace {

namespace fs = std::filesystem;

class ImageJob : public UpscaleTest {
 protected:
  ImageJob() { install_engine(); }

  // The job runs synchronously, so every check after it sees the final state; a refused admission
  // ends the test through ASSERT_TRUE.
  void run(const fs::path& input, const fs::path& output, std::string model = "x4plus",
           std::uint32_t scale = 4) {
    auto engine = begin_upscale_job(states_.upscale_job, states_.transcript_job, true, model, scale);
    ASSERT_TRUE(engine) << engine.error();
    run_image_upscale_job(states_.upscale_job, states_.ffmpeg_ready, reporter(),
                          {input.string(), output.string(), model, *engine, scale, {}});
    EXPECT_FALSE(states_.upscale_job.busy.load());
    EXPECT_FALSE(states_.upscale_job.child);
    EXPECT_FALSE(leftover_job_folders());
  }
  // Expects at least one image progress event, since back() of an empty list is undefined.
  nlohmann::json last_event() const { return progress(IMAGE_UPSCALE_PROGRESS_EVENT).back(); }
};

// A PNG, even with an upper-case extension, reaches the engine at its own path (argument 1); the
// ".JPEG" output asks the engine for "jpg" (argument 13) and argument 15 is the models folder.
// 64x48 at scale 4 gives 256x192 JPEG, and a successful run keeps no log.
TEST_F(ImageJob, a_png_goes_to_the_engine_as_it_is) {
  make_fixture({"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", file("photo.PNG")});
  run(temp_ / "photo.PNG", temp_ / "out" / "photo.JPEG");

  EXPECT_EQ(last_event()["phase"], "done");
  EXPECT_EQ(last_event()["message"], "AI upscaling finished");
  EXPECT_EQ(probe(temp_ / "out" / "photo.JPEG", "stream=codec_name,width,height"), "mjpeg\n256\n192\n");
  const auto runs = engine_runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0][1], (temp_ / "photo.PNG").string());
  EXPECT_EQ(runs[0][13], "jpg");
  EXPECT_EQ(runs[0][15], (engine_folder() / "models").string());
  EXPECT_FALSE(fs::exists(temp_ / "out" / "photo.upscale.log"));
  EXPECT_EQ(phases(IMAGE_UPSCALE_PROGRESS_EVENT),
            (std::vector<std::string>{"prepare", "upscale", "done"}));
  const auto events = progress(IMAGE_UPSCALE_PROGRESS_EVENT);
  // Preparation reports 1 % and the upscale step starts at 5 %.
  EXPECT_EQ(events[0]["percent"], 1);
  EXPECT_EQ(events[1]["percent"], 5);
  for (const auto& event : events) EXPECT_EQ(event["webview"], "main");
}

// A GIF becomes input.png inside an "image-job-" folder before the engine sees it; an output with
// no extension asks for "png", and 40x30 at scale 2 gives 80x60.
TEST_F(ImageJob, a_gif_is_converted_to_png_first_and_only_its_first_frame_upscaled) {
  make_fixture({"-f", "lavfi", "-i", "testsrc=size=40x30:rate=5", "-t", "1", file("anim.gif")});
  run(temp_ / "anim.gif", temp_ / "anim_x2", "animevideov3", 2);

  EXPECT_EQ(last_event()["phase"], "done");
  const auto runs = engine_runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0][1].ends_with("/input.png")) << runs[0][1];
  EXPECT_TRUE(fs::path(runs[0][1]).parent_path().filename().string().starts_with("image-job-"));
  EXPECT_EQ(runs[0][13], "png");
  EXPECT_EQ(probe(temp_ / "anim_x2", "stream=codec_name,width,height"), "png\n80\n60\n");
}

// Every failure ends with one error event whose message and error match: a missing file or a
// folder as input gives "Source image not found", and a failing, empty or truncated engine run
// each give their own text. The log is kept only when the engine ran, the earlier out.png is
// untouched, and no other file is left beside it.
TEST_F(ImageJob, failures_end_with_one_error_event_and_leave_an_earlier_output_as_it_was) {
  make_fixture({"-f", "lavfi", "-i", "testsrc=size=16x16", "-frames:v", "1", file("in.png")});
  struct Case {
    std::string mode;
    fs::path input;
    std::string error;
    bool log_kept;
  } cases[] = {
      {"ok", temp_ / "gone.png", "Source image not found", false},
      {"ok", temp_.path(), "Source image not found", false},
      {"fail", temp_ / "in.png", "External process failed: vkCreateInstance failed -9 / invalid gpu device", true},
      // The engine exits 0 but writes nothing: the earlier file is no result.
      {"partial", temp_ / "in.png", "The AI upscaling result file is missing", true},
      {"cut", temp_ / "in.png", "The AI upscaling result isn't a readable image: Read Error", true},
  };
  for (const auto& c : cases) {
    ScopedEnv mode("FAKE_UPSCALER_MODE", c.mode);
    // Drops any callback a previous case set; progress still records events, so the count taken
    // before each run isolates this case's events.
    shell_.on_event = nullptr;
    fs::remove(temp_ / "out" / "out.upscale.log");
    write_file(temp_ / "out" / "out.png", "an earlier output");
    const std::size_t before = progress(IMAGE_UPSCALE_PROGRESS_EVENT).size();
    run(c.input, temp_ / "out" / "out.png");
    const auto events = progress(IMAGE_UPSCALE_PROGRESS_EVENT);
    EXPECT_EQ(events.back()["phase"], "error") << c.mode;
    EXPECT_EQ(events.back()["error"], c.error);
    EXPECT_EQ(events.back()["message"], c.error);
    EXPECT_EQ(events.back()["done"], true);
    EXPECT_EQ(fs::exists(temp_ / "out" / "out.upscale.log"), c.log_kept) << c.mode;
    EXPECT_EQ(read_file(temp_ / "out" / "out.png"), "an earlier output") << c.mode;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(temp_ / "out")) {
      left.push_back(entry.path().filename().string());
    }
    std::erase(left, "out.upscale.log");
    EXPECT_EQ(left, std::vector<std::string>{"out.png"}) << c.mode;
    if (c.error == "Source image not found") {
      // No 5 % preparation event: the 1 % one is followed by the error.
      EXPECT_EQ(events.size() - before, 2u);
    }
  }
}

// The engine writes a hidden sibling named ".out.webp.upscaling-..." with the ".webp" extension
// (argument 3), which then replaces out.webp and is gone afterwards; 16x12 at scale 4 gives 64x48.
TEST_F(ImageJob, a_finished_run_replaces_an_earlier_output_through_a_new_file) {
  make_fixture({"-f", "lavfi", "-i", "testsrc=size=16x12", "-frames:v", "1", file("in.png")});
  write_file(temp_ / "out.webp", "an earlier output");
  run(temp_ / "in.png", temp_ / "out.webp");

  EXPECT_EQ(last_event()["phase"], "done");
  EXPECT_EQ(probe(temp_ / "out.webp", "stream=codec_name,width,height"), "webp\n64\n48\n");
  const auto runs = engine_runs();
  ASSERT_EQ(runs.size(), 1u);
  // The engine wrote a name of its own beside the output, with the
  // extension of the format it was asked for.
  const fs::path written(runs[0][3]);
  EXPECT_EQ(written.parent_path(), temp_.path());
  EXPECT_TRUE(written.filename().string().starts_with(".out.webp.upscaling-")) << written;
  EXPECT_EQ(written.extension(), ".webp");
  EXPECT_FALSE(fs::exists(written));
}

// A hanging engine cancelled at the upscale phase ends with "Canceled", and a second run on the
// same state reaches done, so cancel leaves neither the flag nor a child behind.
TEST_F(ImageJob, a_cancel_while_the_engine_runs_ends_the_job_and_a_new_one_starts) {
  make_fixture({"-f", "lavfi", "-i", "testsrc=size=16x16", "-frames:v", "1", file("in.png")});
  {
    ScopedEnv mode("FAKE_UPSCALER_MODE", "hang");
    cancel_at_phase("upscale");
    run(temp_ / "in.png", temp_ / "out.png");
  }
  EXPECT_EQ(last_event()["error"], "Canceled");
  shell_.on_event = nullptr;
  run(temp_ / "in.png", temp_ / "out.png");
  EXPECT_EQ(last_event()["phase"], "done");
}

TEST(ImageOutput, the_engine_format_follows_the_output_extension) {
  struct Case {
    std::string output;
    std::string format;
  } cases[] = {{"a/photo.JPEG", "jpg"}, {"photo.jpg", "jpg"}, {"photo.WebP", "webp"},
               {"photo.tiff", "png"},   {"photo", "png"},     {".jpg", "png"}};
  // Only .jpg, .jpeg and .webp, in any case, pick their own format; everything else gives png,
  // including ".jpg" on its own, which std::filesystem treats as a name with no extension.
  for (const auto& c : cases) EXPECT_EQ(engine_output_format(c.output), c.format) << c.output;
}

}  // namespace
}  // namespace ardevo::testing
