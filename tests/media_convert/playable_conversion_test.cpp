/*
 * Runs the playable-media worker end to end, both on real files made by the system's ffmpeg and on
 * a shell-script ffmpeg written to runtime_tools()/ffmpeg for failures and unknown durations. Each
 * test calls playable_media_worker, either directly through prepare or through the registered page
 * commands. It then checks the returned copy, the names left in the cache folder and the progress
 * events the recording shell captured. Fixtures are built lazily, each once per process, in one
 * shared temp folder, so tests that use the same fixture reuse one file. Cancellation comes either
 * from a shell subclass that sets the flag on the first positive percent, or from a second request
 * for the same path.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <thread>

#include "core/call_harness.h"
#include "fakes/recording_shell.h"
#include "media/media_test_support.h"
#include "media_convert/media_convert.h"
#include "media_convert/playable_worker.h"

namespace ardevo::testing {
namespace {

namespace fs = std::filesystem;

// Fixtures made with the system's ffmpeg, each once per process.
const fs::path& fixture_folder() {
  // A function-local static makes one folder on first use that lives until the process ends, so
  // every fixture is written beside the others.
  static TempDir folder;
  return folder.path();
}

// Appends the output path as the last ffmpeg argument and builds the file. Callers keep the
// returned path in their own statics, so each name is made at most once.
std::string made_once(const std::string& name, const std::vector<std::string>& args) {
  const std::string path = (fixture_folder() / name).string();
  std::vector<std::string> full = args;
  full.push_back(path);
  make_fixture(full);
  return path;
}

// Each accessor keeps its path in a function-local static, so a fixture is made on the first call
// only, whichever test asks first. FixtureFiles itself carries no state.
struct FixtureFiles {
  const std::string& h264_aac() const {
    // Two lavfi inputs, a 160x120 test picture and a sine tone, are cut to 2 seconds and stored as
    // H.264 with AAC. This is the pair the remux test expects to be copied without encoding.
    static const std::string path = made_once(
        "h264_aac.mkv", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-f", "lavfi", "-i",
                         "sine=duration=2", "-t", "2", "-pix_fmt", "yuv420p", "-c:v", "libx264",
                         "-preset", "ultrafast", "-c:a", "aac"});
    return path;
  }
  const std::string& hevc_ac3() const {
    // Uses the same two-second picture and tone, but with HEVC video and AC-3 audio, which the
    // tests expect to be re-encoded. The x265 log level keeps the encoder's console output down to
    // errors.
    static const std::string path =
        made_once("hevc_ac3.mkv", {"-f",           "lavfi",
                                   "-i",           "testsrc=size=160x120:rate=25",
                                   "-f",           "lavfi",
                                   "-i",           "sine=duration=2",
                                   "-t",           "2",
                                   "-pix_fmt",     "yuv420p",
                                   "-c:v",         "libx265",
                                   "-preset",      "ultrafast",
                                   "-x265-params", "log-level=error",
                                   "-c:a",         "ac3"});
    return path;
  }
  const std::string& mp3_with_cover() const {
    // The cover must exist before the mp3 that attaches it, so both are made in one initializer.
    // The png stream is marked attached_pic, which is the case the worker must not count as video.
    static const std::string path = [] {
      const std::string cover = made_once(
          "cover.png", {"-f", "lavfi", "-i", "testsrc=size=64x64:rate=1", "-frames:v", "1"});
      return made_once(
          "song.mp3", {"-f", "lavfi", "-i", "sine=duration=2", "-i", cover, "-map", "0", "-map",
                       "1", "-c:a", "libmp3lame", "-c:v", "png", "-disposition:v", "attached_pic"});
    }();
    return path;
  }
  // Long enough that re-encoding it takes seconds, so it can be stopped mid-way.
  const std::string& long_mpeg4() const {
    // 40 seconds of 640x360 mpeg4 video at 30 fps with AC-3 audio, so the worker must re-encode
    // and keeps running long enough to be cancelled.
    static const std::string path = made_once(
        "long.avi", {"-f", "lavfi", "-i", "testsrc=size=640x360:rate=30", "-f", "lavfi", "-i",
                     "sine=duration=40", "-t", "40", "-c:v", "mpeg4", "-q:v", "5", "-c:a", "ac3"});
    return path;
  }
};

// Returns an empty value; all state lives in the accessors' statics.
FixtureFiles fixtures() { return {}; }

class PlayableConversion : public MediaTest {
 protected:
  // The folder where the tests expect the worker to keep its copies: under temp_/cache, then the
  // app's folder, then playable.
  fs::path cache_folder() const { return temp_ / "cache" / "com.tovaro.velparo.free" / "playable"; }

  // Uses the error_code overloads, so a cache folder that was never created yields an empty set
  // instead of throwing.
  std::set<std::string> cache_files() const {
    std::set<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(cache_folder(), error), end; !error && it != end;
         it.increment(error)) {
      names.insert(it->path().filename().string());
    }
    return names;
  }

  // Keeps only the payloads of progress events, in the order the shell recorded them.
  std::vector<nlohmann::json> progress(const RecordingShell& from) const {
    std::vector<nlohmann::json> payloads;
    for (const auto& event : from.events_named(PLAYABLE_PROGRESS_EVENT))
      payloads.push_back(event.payload);
    return payloads;
  }

  // Runs the worker synchronously with a flag that nothing sets, so the call can end only by
  // finishing or by failing.
  std::expected<PlayableMedia, std::string> prepare(const std::string& path, bool audio_only) {
    std::atomic<bool> cancel{false};
    return playable_media_worker(shell_, ffmpeg_ready_, path, audio_only, cancel);
  }

  // A stand-in ffmpeg: the probe prints `banner`; the conversion prints
  // `progress` on stdout and `errors` on stderr, writes "copy" to its last
  // argument when `writes`, and exits with `code`.
  void install_fake_ffmpeg(std::string_view banner, std::string_view progress,
                           std::string_view errors, bool writes, int code) {
    // A first argument of -version exits 0 at once, before the other branches run.
    std::string body = "[ \"$1\" = -version ] && exit 0\n";
    // Loops over the positional arguments, leaving the last one in $last; that is the output path
    // the fake may write to.
    body += "for last; do :; done\n";
    // Calls whose arguments contain -progress are treated as the conversion, and every other call
    // falls through to the banner.
    body += "case \"$*\" in *-progress*)\n";
    // The strings are pasted inside single quotes and read by printf as formats. Callers therefore
    // pass escaped \n and must not use quotes or percent signs.
    body += "  printf '" + std::string(progress) + "'\n";
    body += "  printf '" + std::string(errors) + "' >&2\n";
    if (writes) body += "  printf copy > \"$last\"\n";
    body += "  exit " + std::to_string(code) + ";;\nesac\n";
    // Any other call, such as the probe, prints the banner on stderr and exits 1.
    body += "printf '" + std::string(banner) + "' >&2\nexit 1\n";
    write_script(runtime_tools() / "ffmpeg", body);
  }

  RecordingShell shell_;
};

TEST_F(PlayableConversion, h264_with_aac_is_remuxed_into_an_mp4_copy) {
  auto media = prepare(fixtures().h264_aac(), false);
  ASSERT_TRUE(media) << media.error();
  EXPECT_FALSE(media->encoded);
  EXPECT_EQ(fs::path(media->path).parent_path(), cache_folder());
  EXPECT_EQ(fs::path(media->path).extension(), ".mp4");
  // Both streams keeping their source codecs shows that the file was remuxed rather than encoded.
  EXPECT_EQ(probe_entries(media->path, "stream=codec_name"), "h264\naac\n");
  // Only the finished copy remains, so no partial file was left behind.
  EXPECT_EQ(cache_files(), std::set<std::string>{fs::path(media->path).filename().string()});

  const auto events = progress(shell_);
  // At least a start event at 0 and a final event at 100 are expected.
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front(),
            (nlohmann::json{{"path", fixtures().h264_aac()}, {"percent", 0.0}, {"mode", "remux"}}));
  EXPECT_EQ(events.back()["percent"], 100.0);
  for (const auto& event : events) {
    EXPECT_EQ(event["mode"], "remux");
    EXPECT_EQ(event["path"], fixtures().h264_aac());
  }
  // Every event but the last stays within 0 to 99, so only the final one may report 100.
  for (std::size_t i = 0; i + 1 < events.size(); ++i) {
    EXPECT_GE(events[i]["percent"].get<double>(), 0.0);
    EXPECT_LE(events[i]["percent"].get<double>(), 99.0);
  }
}

TEST_F(PlayableConversion, hevc_with_ac3_is_reencoded_to_h264_and_aac) {
  auto media = prepare(fixtures().hevc_ac3(), false);
  ASSERT_TRUE(media) << media.error();
  // HEVC and AC-3 both have to be converted, so encoded is set.
  EXPECT_TRUE(media->encoded);
  EXPECT_EQ(probe_entries(media->path, "stream=codec_name"), "h264\naac\n");
  const auto events = progress(shell_);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front()["mode"], "encode");
  EXPECT_EQ(events.back()["percent"], 100.0);
}

TEST_F(PlayableConversion, mp3_audio_is_copied_for_the_audio_player) {
  auto audio = prepare(fixtures().mp3_with_cover(), true);
  ASSERT_TRUE(audio) << audio.error();
  EXPECT_FALSE(audio->encoded);
  EXPECT_EQ(fs::path(audio->path).extension(), ".m4a");
  // Only the mp3 stream is left: the attached cover was dropped and the audio copied as it was.
  EXPECT_EQ(probe_entries(audio->path, "stream=codec_name"), "mp3\n");

  // Asked for the video player, the cover is still no video.
  auto video = prepare(fixtures().mp3_with_cover(), false);
  ASSERT_TRUE(video) << video.error();
  EXPECT_EQ(fs::path(video->path).extension(), ".mp4");
  EXPECT_EQ(probe_entries(video->path, "stream=codec_name"), "mp3\n");
}

TEST_F(PlayableConversion, a_cached_copy_is_answered_at_once_and_its_time_refreshed) {
  auto first = prepare(fixtures().h264_aac(), false);
  ASSERT_TRUE(first) << first.error();
  // Backdating the copy by a day lets the last check tell whether the cache hit touched its time.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(first->path, old_time);
  const std::size_t events_before = progress(shell_).size();

  auto second = prepare(fixtures().h264_aac(), false);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->path, first->path);
  // No new progress events means the cached copy was answered without running ffmpeg.
  EXPECT_EQ(progress(shell_).size(), events_before);
  // Being more than 23 hours newer than the backdated time means the time was set to about now.
  EXPECT_GT(fs::last_write_time(second->path), old_time + std::chrono::hours(23));
}

TEST_F(PlayableConversion, a_changed_source_or_an_empty_copy_is_converted_again) {
  const auto source = file("clip.mkv");
  fs::copy_file(fixtures().h264_aac(), source);
  auto first = prepare(source.string(), false);
  ASSERT_TRUE(first) << first.error();

  // An empty copy must count as a miss even though its name matches.
  fs::resize_file(first->path, 0);
  const std::size_t events_before = progress(shell_).size();
  auto again = prepare(source.string(), false);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->path, first->path);
  // New events show that ffmpeg ran again and wrote to the same name.
  EXPECT_GT(progress(shell_).size(), events_before);
  EXPECT_GT(fs::file_size(again->path), 0u);

  // Changing only the source's modification time changes the cache key, so a different file name
  // is expected.
  fs::last_write_time(source, fs::last_write_time(source) - std::chrono::seconds(10));
  auto changed = prepare(source.string(), false);
  ASSERT_TRUE(changed) << changed.error();
  EXPECT_NE(changed->path, first->path);
}

TEST_F(PlayableConversion, two_conversions_of_one_source_never_share_a_partial_file) {
  std::atomic<bool> never{false};
  // Both threads share a flag that stays false and use the same fixture, so they race for the same
  // cache name.
  auto run = [&] { return playable_media_worker(shell_, ffmpeg_ready_, fixtures().hevc_ac3(), false, never); };
  auto first = std::async(std::launch::async, run);
  auto second = std::async(std::launch::async, run);
  const auto a = first.get();
  const auto b = second.get();
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(a->path, b->path);
  EXPECT_EQ(probe_entries(a->path, "stream=codec_name"), "h264\naac\n");
  // A set holding only the shared final name shows that each run's partial file was removed.
  EXPECT_EQ(cache_files(), std::set<std::string>{fs::path(a->path).filename().string()});
}

TEST_F(PlayableConversion, pruning_keeps_the_new_copy_and_the_three_newest_others) {
  fs::create_directories(cache_folder());
  for (int i = 1; i <= 6; ++i) {
    const auto other = cache_folder() / ("other" + std::to_string(i) + ".mp4");
    write_file(other, "old copy");
    // other1 is one minute old and other6 six minutes, so other1 to other3 are the three newest.
    fs::last_write_time(other, fs::file_time_type::clock::now() - std::chrono::minutes(i));
  }
  auto media = prepare(fixtures().h264_aac(), false);
  ASSERT_TRUE(media) << media.error();
  EXPECT_EQ(cache_files(), (std::set<std::string>{fs::path(media->path).filename().string(),
                                                  "other1.mp4", "other2.mp4", "other3.mp4"}));
}

// Sets the cancel flag when the conversion reports its first real progress,
// noting whether the partial file existed at that moment.
class CancellingShell : public RecordingShell {
 public:
  CancellingShell(std::atomic<bool>& cancel, fs::path folder)
      : cancel_(cancel), folder_(std::move(folder)) {}
  // Records the event first, so it is kept even on the call that cancels. exchange lets only the
  // first event with a positive percent scan the folder, even if more events arrive before the
  // worker notices the flag.
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    RecordingShell::emit(event, payload);
    if (payload.value("percent", 0.0) > 0.0 && !cancel_.exchange(true)) {
      std::error_code error;
      for (fs::directory_iterator it(folder_, error), end; !error && it != end;
           it.increment(error)) {
        // Partial files are recognised by the .part- marker that playable_partial_path puts in
        // their names.
        if (it->path().filename().string().find(".part-") != std::string::npos) partial_seen = true;
      }
    }
  }
  // Written from emit and read by the test after the worker returns.
  bool partial_seen = false;

 private:
  // Refers to the test's own flag, the same one passed to the worker, so the flag must outlive the
  // shell.
  std::atomic<bool>& cancel_;
  fs::path folder_;
};

TEST_F(PlayableConversion, cancelling_mid_way_stops_ffmpeg_and_removes_the_partial_file) {
  std::atomic<bool> cancel{false};
  CancellingShell shell(cancel, cache_folder());
  // The error, not a finished copy, shows that ffmpeg was stopped; how soon
  // is measured by bench_cancel_reactions.
  auto media = playable_media_worker(shell, ffmpeg_ready_, fixtures().long_mpeg4(), false, cancel);
  ASSERT_FALSE(media);
  EXPECT_EQ(media.error(), "Conversion was cancelled");
  // The partial file existed at the moment of cancelling, so the empty cache afterwards shows it
  // was deleted, not that it was never made.
  EXPECT_TRUE(shell.partial_seen);
  EXPECT_TRUE(cache_files().empty());
}

// Sends a page call and waits for its answer, however long a conversion takes.
std::optional<Answer> call_and_wait(CallHarness& harness, const std::string& command,
                                    const std::string& json) {
  // Held through shared_ptr so that the responder's lambda and this function reach the same
  // promise.
  auto promise = std::make_shared<std::promise<Answer>>();
  auto answered = promise->get_future();
  PageCall call{
      command, JsonBody{json}, {}, {"main", "main"}, Responder([promise](Answer&& answer) {
        promise->set_value(std::move(answer));
      })};
  // Returns nullopt at once when dispatch_command reports failure, without waiting for an answer.
  if (!dispatch_command(harness.registry, harness.runtime, harness.shell, harness.states,
                        std::move(call))) {
    return std::nullopt;
  }
  // The two-minute bound makes a hung conversion fail the test instead of blocking it.
  if (answered.wait_for(std::chrono::minutes(2)) != std::future_status::ready) return std::nullopt;
  return answered.get();
}

TEST_F(PlayableConversion, a_second_request_for_the_same_file_cancels_the_first) {
  CallHarness harness;
  register_media_convert_commands(harness.registry);
  const std::string request =
      nlohmann::json{{"path", fixtures().long_mpeg4()}, {"audioOnly", false}}.dump();

  auto first = std::async(std::launch::async, [&] {
    return call_and_wait(harness, "prepare_playable_media", request);
  });
  // Polls every 10 ms, for up to ten seconds, until the first conversion has emitted progress.
  // This makes the second request arrive while the first is still running.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (harness.shell.events_named(PLAYABLE_PROGRESS_EVENT).empty() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  auto second = call_and_wait(harness, "prepare_playable_media", request);

  // The first call's answer is the cancellation error, and the second request finishes the
  // re-encode.
  const auto first_answer = first.get();
  ASSERT_TRUE(first_answer && second);
  EXPECT_EQ(first_answer->kind, Answer::Kind::error);
  EXPECT_EQ(first_answer->text, "Conversion was cancelled");
  ASSERT_EQ(second->kind, Answer::Kind::json) << second->text;
  const auto answer = nlohmann::json::parse(second->text);
  EXPECT_TRUE(answer["encoded"].get<bool>());
  EXPECT_GT(fs::file_size(answer["path"].get<std::string>()), 0u);
  // Only the second request's copy is left in the cache.
  EXPECT_EQ(cache_files(),
            std::set<std::string>{fs::path(answer["path"].get<std::string>()).filename().string()});
}

TEST_F(PlayableConversion, cancel_with_nothing_running_answers_null) {
  CallHarness harness;
  register_media_convert_commands(harness.registry);
  const auto answer = harness.call_json("prepare_playable_media_cancel", "{}");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, Answer::Kind::json);
  // With no conversion to cancel, the answer is JSON null.
  EXPECT_EQ(answer->text, "null");
}

TEST_F(PlayableConversion, sources_that_are_no_media_fail_before_any_event) {
  write_file(file("notes.txt"), "just some text\n");
  struct Case {
    std::string path;
    const char* message;
  };
  const Case cases[] = {
      {file("missing.mkv").string(), "File not found"},
      {temp_.path().string(), "File not found"},
      {file("notes.txt").string(), "No playable video or audio was found in this file"},
  };
  for (const auto& c : cases) {
    auto media = prepare(c.path, false);
    ASSERT_FALSE(media) << c.path;
    EXPECT_EQ(media.error(), c.message);
  }
  // No case may emit progress or leave anything in the cache.
  EXPECT_TRUE(progress(shell_).empty());
  EXPECT_TRUE(cache_files().empty());
}

TEST_F(PlayableConversion, a_failed_conversion_reports_ffmpegs_last_error_line) {
  write_file(file("a.mkv"), "x");
  // The banner gives a 10-second duration and an HEVC stream, so the codec choice leads to an
  // encode by the fake.
  const std::string banner =
      "  Duration: 00:00:10.00, start: 0\\n  Stream #0:0: Video: hevc, yuv420p\\n";
  // The fake writes output yet exits 1, so the failure must win over the written file. The message
  // takes the last non-empty stderr line with its surrounding spaces trimmed.
  install_fake_ffmpeg(banner, "", "first problem\\n  the last problem  \\n", true, 1);
  auto media = prepare(file("a.mkv").string(), false);
  ASSERT_FALSE(media);
  EXPECT_EQ(media.error(), "Couldn't convert to a playable format: the last problem");
  EXPECT_TRUE(cache_files().empty());

  // With nothing on stderr, no detail is appended to the message.
  install_fake_ffmpeg(banner, "", "", true, 1);
  media = prepare(file("a.mkv").string(), false);
  ASSERT_FALSE(media);
  EXPECT_EQ(media.error(), "Couldn't convert to a playable format");
  EXPECT_TRUE(cache_files().empty());
}

TEST_F(PlayableConversion, an_unknown_duration_reports_minus_one_then_only_the_end) {
  write_file(file("a.mkv"), "x");
  // Duration N/A leaves the length unknown, so the out_time lines cannot be turned into percents.
  install_fake_ffmpeg("  Duration: N/A, bitrate: N/A\\n  Stream #0:0: Video: h264, yuv420p\\n",
                      "out_time_us=1000000\\nprogress=continue\\nout_time_us=2000000\\n", "", true,
                      0);
  auto media = prepare(file("a.mkv").string(), false);
  ASSERT_TRUE(media) << media.error();
  EXPECT_EQ(read_file(media->path), "copy");
  const auto events = progress(shell_);
  // Exactly two events are expected: -1 at the start for an unknown length, then 100 at the end.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["percent"], -1.0);
  EXPECT_EQ(events[1]["percent"], 100.0);
}

}  // namespace
}  // namespace ardevo::testing
