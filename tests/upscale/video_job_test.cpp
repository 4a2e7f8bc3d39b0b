/*
 * Exercises the video upscale job from its refusals to its finished output, then checks its pure
 * rules on their own. The VideoJob fixture installs the fake engine and builds small clips with
 * the system's ffmpeg. It then runs begin_upscale_job followed by run_video_upscale_job on the
 * shared states, and after each run checks that the job is idle, holds no child process and left
 * no job folder. Tests read the result through ffprobe, the recorded progress payloads and phases,
 * and the command lines the fake engine records. The VideoRules and FrameCounting tests call the
 * stage helpers directly with fixed inputs.
 */
#include "upscale/video_job.h"

#include "upscale/frame_count.h"
#include "upscale/video_facts.h"
#include "upscale_test_support.h"

namespace ardevo::testing {
namespace {

namespace fs = std::filesystem;

class VideoJob : public UpscaleTest {
 protected:
  // Every test in this fixture starts with a fresh temporary data folder that already holds the
  // fake engine and all its model files.
  VideoJob() { install_engine(); }

  // A short clip: 12 frames at 24000/1001 fps, 32x24, with the audio given.
  void make_clip(const std::string& name, const std::vector<std::string>& audio) {
    // 24000/1001 is not a whole-number rate, so the output's avg_frame_rate shows whether the join
    // kept the exact fraction.
    std::vector<std::string> args{"-f", "lavfi", "-i", "testsrc=size=32x24:rate=24000/1001"};
    // The sine source never ends on its own; it is added only when audio options are given, and
    // -shortest then trims it to the length of the 12 video frames.
    if (!audio.empty()) args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440"});
    args.insert(args.end(), {"-frames:v", "12", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    // The audio options follow the video options and come before the output name, so ffmpeg
    // applies them to the output file.
    args.insert(args.end(), audio.begin(), audio.end());
    if (!audio.empty()) args.insert(args.end(), {"-shortest"});
    args.push_back(file(name));
    make_fixture(args);
  }

  // Runs one whole job and returns its last progress payload, which is either the done report or
  // the error report. The idle, no-child and no-folder checks also run after refused and failed
  // jobs, so every test here proves the job cleaned up. Scale defaults to 2, which turns a 32x24
  // clip into 64x48.
  nlohmann::json run(const std::string& input, const std::string& output, std::uint32_t scale = 2) {
    auto engine =
        begin_upscale_job(states_.upscale_job, states_.transcript_job, true, "animevideov3", scale);
    EXPECT_TRUE(engine);
    run_video_upscale_job(states_.upscale_job, states_.ffmpeg_ready, reporter(),
                          {file(input), file(output), "animevideov3", *engine, scale, {}});
    EXPECT_FALSE(states_.upscale_job.busy.load());
    EXPECT_FALSE(states_.upscale_job.child);
    EXPECT_FALSE(leftover_job_folders());
    return progress(UPSCALE_PROGRESS_EVENT).back();
  }
};

TEST_F(VideoJob, a_clip_with_audio_is_upscaled_at_its_exact_frame_rate) {
  make_clip("clip.mp4", {"-c:a", "aac"});
  const auto last = run("clip.mp4", "big.mp4");
  ASSERT_EQ(last["phase"], "done") << last;
  EXPECT_EQ(last["message"], "Upscaling finished");
  EXPECT_EQ(probe(temp_ / "big.mp4", "stream=width,height,avg_frame_rate", "v:0"),
            "64\n48\n24000/1001\n");
  EXPECT_EQ(probe(temp_ / "big.mp4", "stream=codec_name", "a:0"), "aac\n");
  EXPECT_EQ(probe(temp_ / "big.mp4", "stream=nb_frames", "v:0"), "12\n");
  // Consecutive payloads of the same phase collapse into one name, so this checks the order of the
  // stages, not the count of events.
  EXPECT_EQ(phases(UPSCALE_PROGRESS_EVENT),
            (std::vector<std::string>{"prepare", "extract", "upscale", "mux", "done"}));
  for (const auto& event : progress(UPSCALE_PROGRESS_EVENT)) {
    if (event["phase"] == "upscale") {
      // These bounds are upscale_percent's range: 35 with no frames done, 85 with all frames done.
      EXPECT_GE(event["percent"].get<double>(), 35);
      EXPECT_LE(event["percent"].get<double>(), 85);
    }
  }
  const auto runs = engine_runs();
  // A single recorded run means the engine was started once for all 12 frames.
  ASSERT_EQ(runs.size(), 1u);
  // The engine's second argument must be the extract folder and its entry 13 must be jpg, matching
  // the .jpg frames that extraction writes.
  EXPECT_TRUE(runs[0][1].ends_with("/extract")) << runs[0][1];
  EXPECT_EQ(runs[0][13], "jpg");
}

TEST_F(VideoJob, a_clip_without_audio_joins_without_an_audio_stream) {
  make_clip("silent.mkv", {});
  // At scale 3 the 32-pixel width becomes 96. Without a stream selector ffprobe lists every
  // stream, so a lone video line means no audio stream was written.
  const auto last = run("silent.mkv", "big.mov", 3);
  ASSERT_EQ(last["phase"], "done") << last;
  EXPECT_EQ(probe(temp_ / "big.mov", "stream=codec_type"), "video\n");
  EXPECT_EQ(probe(temp_ / "big.mov", "stream=width", "v:0"), "96\n");
}

TEST_F(VideoJob, pcm_audio_is_reencoded_for_mp4_and_kept_for_mkv) {
  make_clip("pcm.mkv", {"-c:a", "pcm_s16le"});
  // join_audio_options re-encodes PCM for mp4 but copies it for mkv. Both jobs run in one fixture,
  // so the first finished job must leave the states ready for the second.
  ASSERT_EQ(run("pcm.mkv", "big.mp4")["phase"], "done");
  EXPECT_EQ(probe(temp_ / "big.mp4", "stream=codec_name", "a:0"), "aac\n");
  ASSERT_EQ(run("pcm.mkv", "big.mkv")["phase"], "done");
  EXPECT_EQ(probe(temp_ / "big.mkv", "stream=codec_name", "a:0"), "pcm_s16le\n");
}

TEST_F(VideoJob, outputs_the_join_would_fail_on_are_refused_before_any_frame_is_extracted) {
  make_clip("clip.mp4", {"-c:a", "aac"});
  write_file(temp_ / "notes.txt", "not a video");
  struct Case {
    std::string input;
    std::string output;
    std::string error;
  } cases[] = {
      {"clip.mp4", "big.avi", "Save the video as an .mp4, .mkv or .mov file"},
      {"clip.mp4", "big", "Save the video as an .mp4, .mkv or .mov file"},
      {"clip.mp4", "clip.mp4", "The output is the source video itself; choose another name"},
      {"clip.mp4", "./sub/../clip.mp4", "The output is the source video itself; choose another name"},
      {"gone.mp4", "big.mp4", "The video to upscale wasn't found"},
      {"notes.txt", "big.mp4", "The file has no video stream"},
  };
  // The sub folder must exist so that the ./sub/../clip.mp4 case passes through a real folder on
  // its way back to the source clip.
  fs::create_directories(temp_ / "sub");
  for (const auto& c : cases) {
    const auto last = run(c.input, c.output);
    EXPECT_EQ(last["error"], c.error) << c.output;
    // The engine is never started for a refused output, so its record stays empty after every
    // case.
    EXPECT_TRUE(engine_runs().empty());
  }
  // Across all cases only prepare and error were reported, so no refusal got as far as extraction.
  for (const auto& event : progress(UPSCALE_PROGRESS_EVENT)) {
    EXPECT_TRUE(event["phase"] == "prepare" || event["phase"] == "error") << event;
  }
}

TEST_F(VideoJob, a_cancel_in_any_stage_ends_with_canceled_and_leaves_no_job_folder) {
  make_clip("clip.mp4", {"-c:a", "aac"});
  // cancel_at_phase replaces the hook on each pass with a fresh done flag, so each stage is
  // canceled exactly once. The ScopedEnv restores the engine mode at the end of each pass.
  for (std::string stage : {"extract", "upscale", "mux"}) {
    ScopedEnv mode("FAKE_UPSCALER_MODE", stage == "upscale" ? "hang" : "ok");
    cancel_at_phase(stage);
    const auto last = run("clip.mp4", "big.mp4");
    // A cancel reports the error Canceled instead of a failure message, whatever stage it lands
    // in.
    EXPECT_EQ(last["error"], "Canceled") << stage;
    EXPECT_EQ(phases(UPSCALE_PROGRESS_EVENT).back(), "error");
    // The stage that was cancelled is the last one that reported.
    const auto events = progress(UPSCALE_PROGRESS_EVENT);
    EXPECT_EQ(events[events.size() - 2]["phase"], stage);
  }
}

TEST_F(VideoJob, an_engine_that_writes_no_frames_fails_the_job) {
  make_clip("clip.mp4", {});
  ScopedEnv mode("FAKE_UPSCALER_MODE", "fail");
  const auto last = run("clip.mp4", "big.mp4");
  // The message is the External process failed prefix followed by the text the failing engine
  // produced.
  EXPECT_EQ(last["error"], "External process failed: vkCreateInstance failed -9 / invalid gpu device");
}

TEST_F(VideoJob, an_engine_that_exits_0_after_half_the_frames_fails_without_a_video) {
  make_clip("clip.mp4", {"-c:a", "aac"});
  ScopedEnv mode("FAKE_UPSCALER_MODE", "partial");
  const auto last = run("clip.mp4", "big.mp4");
  EXPECT_EQ(last["phase"], "error");
  // Only half of the 12 frames came back although the engine exited with 0. The job counts the
  // upscaled frames itself and stops before mux, so no output file is created.
  EXPECT_EQ(last["error"], "Not every frame was upscaled (6 of 12)");
  EXPECT_FALSE(fs::exists(temp_ / "big.mp4"));
  EXPECT_EQ(phases(UPSCALE_PROGRESS_EVENT),
            (std::vector<std::string>{"prepare", "extract", "upscale", "error"}));
}

// extract_percent climbs by one from 5 and stops at 35: 29 gives 34, and 30 or more gives 35.
// upscale_percent maps done over total onto 35 to 85, so 1 of 100 gives 35 + 50 × 0.01 = 35.5, and
// a total of 0 gives 35 instead of dividing by zero.
TEST(VideoRules, stage_percents_and_command_lines) {
  EXPECT_EQ(extract_percent(0), 5);
  EXPECT_EQ(extract_percent(29), 34);
  EXPECT_EQ(extract_percent(30), 35);
  EXPECT_EQ(extract_percent(20000), 35);
  EXPECT_EQ(upscale_percent(0, 0), 35);
  EXPECT_EQ(upscale_percent(1, 100), 35.5);
  EXPECT_EQ(upscale_percent(100, 100), 85);

  // Extraction writes numbered %08d.jpg frames at quality 2. -fps_mode passthrough passes each
  // frame through with its timestamp, neither duplicated nor dropped.
  EXPECT_EQ(extract_arguments("ffmpeg", "in.mp4", "/j/extract"),
            (std::vector<std::string>{"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i",
                                      "in.mp4", "-qscale:v", "2", "-fps_mode", "passthrough",
                                      "/j/extract/%08d.jpg"}));
  // The join reads the upscaled frames as input 0 at the source's frame rate and the source as
  // input 1. The 1:a? mapping takes the source's audio only if it has any, and the audio options
  // sit just before -shortest.
  EXPECT_EQ(join_arguments("ffmpeg", "/j/upscaled", "in.mp4", "out.mp4", "24000/1001",
                           {"-c:a", "copy"}),
            (std::vector<std::string>{"ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                                      "-framerate", "24000/1001", "-i", "/j/upscaled/%08d.jpg",
                                      "-i", "in.mp4", "-map", "0:v:0", "-map", "1:a?", "-c:v",
                                      "libx264", "-pix_fmt", "yuv420p", "-crf", "18", "-c:a",
                                      "copy", "-shortest", "out.mp4"}));
}

TEST(VideoRules, frame_rates_containers_and_audio_choices) {
  // join_frame_rate keeps any num/den rate and falls back to 30 for 0/0, for an empty rate, or for
  // a rate without a slash.
  EXPECT_EQ(join_frame_rate("24000/1001"), "24000/1001");
  EXPECT_EQ(join_frame_rate("30/1"), "30/1");
  EXPECT_EQ(join_frame_rate("0/0"), "30");
  EXPECT_EQ(join_frame_rate(""), "30");
  EXPECT_EQ(join_frame_rate("25"), "30");

  // output_container lowercases the extension, so B.MP4 becomes mp4. A name that is only .mp4
  // counts as having no extension, and webm is not offered.
  EXPECT_EQ(output_container("a/B.MP4"), "mp4");
  EXPECT_EQ(output_container("b.mkv"), "mkv");
  EXPECT_EQ(output_container(".mp4"), std::nullopt);
  EXPECT_EQ(output_container("b.webm"), std::nullopt);

  const std::vector<std::string> copy{"-c:a", "copy"};
  const std::vector<std::string> aac{"-c:a", "aac", "-b:a", "192k"};
  struct Case {
    std::optional<std::string> codec;
    std::string container;
    std::vector<std::string> options;
  } cases[] = {
      {std::nullopt, "mp4", copy},   {"aac", "mp4", copy},       {"pcm_s16le", "mp4", aac},
      {"pcm_s16le", "mov", copy},    {"pcm_s24le", "mkv", copy}, {"opus", "mp4", copy},
      {"opus", "mov", aac},          {"vorbis", "mp4", aac},     {"vorbis", "mkv", copy},
  };
  // With no audio codec the audio is copied. PCM is re-encoded for mp4 only, opus for mov only and
  // vorbis for mp4 only, each to aac at 192k.
  for (const auto& c : cases) {
    EXPECT_EQ(join_audio_options(c.codec, c.container), c.options) << c.codec.value_or("none");
  }
}

TEST(VideoRules, disk_space_is_estimated_from_the_frames_and_checked_with_a_margin) {
  VideoFacts facts;
  facts.width = 640;
  facts.height = 360;
  facts.avg_frame_rate = "30/1";
  facts.duration = 20;
  // 600 frames of 640x360, extracted and at 2x: 600 × 230400 × 5 × 0.5 bytes.
  EXPECT_EQ(estimate_frame_bytes(facts, 2), 345600000u);
  // A known frame count wins over duration times rate: 300 × 230400 × 5 × 0.5 = 172,800,000.
  facts.frame_count = 300;
  EXPECT_EQ(estimate_frame_bytes(facts, 2), 172800000u);

  // check_frame_space takes the bytes needed first and the bytes free second. Twice the need
  // passes, and an exact fit fails with a rounded GiB message. A need of UINT64_MAX fails even
  // with as much free, so adding the margin can't wrap around into a pass.
  const std::uint64_t gib = std::uint64_t{1} << 30;
  EXPECT_TRUE(check_frame_space(gib, 2 * gib));
  EXPECT_EQ(check_frame_space(gib, gib).error(),
            "Not enough disk space for the frames: about 1.0 GiB is needed, 1.0 GiB is free");
  EXPECT_FALSE(check_frame_space(UINT64_MAX, UINT64_MAX));
}

TEST(VideoRules, ffprobe_answers_are_read_stream_by_stream) {
  // The first audio stream's codec is kept even though it comes before the video stream. nb_frames
  // and duration arrive as strings and are read as numbers.
  const auto facts = parse_video_facts(R"({"streams":[
      {"codec_type":"audio","codec_name":"pcm_s16le"},
      {"codec_type":"video","codec_name":"h264","width":1920,"height":1080,
       "avg_frame_rate":"24000/1001","nb_frames":"1440"},
      {"codec_type":"audio","codec_name":"aac"}],
    "format":{"duration":"60.060000"}})");
  ASSERT_TRUE(facts);
  EXPECT_TRUE(facts->has_video);
  EXPECT_EQ(facts->width, 1920u);
  EXPECT_EQ(facts->avg_frame_rate, "24000/1001");
  EXPECT_EQ(facts->frame_count, 1440u);
  EXPECT_EQ(facts->audio_codec, "pcm_s16le");
  EXPECT_DOUBLE_EQ(facts->duration, 60.06);
  // Text that isn't JSON is an error, while valid JSON without a video stream still parses, with
  // has_video false.
  EXPECT_FALSE(parse_video_facts("not json"));
  EXPECT_FALSE(parse_video_facts(R"({"streams":[{"codec_type":"audio"}]})")->has_video);
}

TEST(FrameCounting, many_frames_are_listed_at_most_once_per_second) {
  TempDir temp;
  // The 1,200 upper-case .JPG files count. The .jpeg file and the file named only .jpg don't, and
  // a missing folder counts 0.
  for (int i = 1; i <= 1200; ++i) write_file(temp / (std::to_string(i) + ".JPG"), "");
  write_file(temp / "x.jpeg", "");
  write_file(temp / ".jpg", "");
  EXPECT_EQ(count_jpg_frames(temp.path()), 1200u);
  EXPECT_EQ(count_jpg_frames(temp / "missing"), 0u);

  FrameCounter counter(temp.path());
  const auto start = FrameCounter::Clock::now();
  for (int poll = 0; poll < 10; ++poll) {
    EXPECT_EQ(counter.count(start + std::chrono::milliseconds(300 * poll)), 1200u);
  }
  // Polls at 0, 0.3, ..., 2.7 s: listings at 0, 1.2 and 2.4 s.
  EXPECT_EQ(counter.listings(), 3u);

  TempDir small;
  FrameCounter few(small.path());
  // With few frames the counter doesn't wait out the second: a file written after the first count
  // is seen 300 ms later.
  few.count(start);
  write_file(small / "00000001.jpg", "");
  EXPECT_EQ(few.count(start + std::chrono::milliseconds(300)), 1u);
}

}  // namespace
}  // namespace ardevo::testing
