/*
 * Tests ensure_upscale_runtime, which downloads the engine release zip, unpacks it into the engine
 * folder and makes the program and its models ready, sending download progress as upscale progress
 * events and watching the job's cancel flag. A local HttpFileServer serves the archive with a
 * chosen status, announced length, piece size and pause, so tests can make failing, short,
 * oversized, stalled and digest-mismatched downloads. On success the top-level folder is dropped,
 * the program is made executable and the models land in models/ under their listed names; the
 * archive is removed after success and after download failures but kept after unpacking failures.
 */
#include "upscale/runtime.h"

#include <sys/stat.h>

#include <thread>

#include "core/command_table.h"
#include "fakes/http_file_server.h"
#include "upscale/upscale.h"
#include "upscale_test_support.h"
#include "zip_fixture.h"

namespace ardevo::testing {
namespace {

namespace fs = std::filesystem;

// The release as the engine project ships it: everything inside one
// top-level folder, some model names in capitals.
std::string release_archive() {
  // The top folder, a program stored without execute bits, a README, and a "../" entry that must
  // not be written outside the engine folder.
  std::vector<ArchiveEntry> entries{{"realesrgan-ncnn-vulkan-test/", "", 0755},
                                    {"realesrgan-ncnn-vulkan-test/realesrgan-ncnn-vulkan",
                                     "#!/bin/sh\nexit 0\n", 0644},
                                    {"realesrgan-ncnn-vulkan-test/README.md", "readme", 0644},
                                    {"../escape.txt", "outside", 0644}};
  for (std::string_view name : UPSCALE_MODEL_FILES) {
    std::string stored(name);
    if (stored.starts_with("realesrgan-x4plus")) {
      for (auto& c : stored) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Each model's content is its listed name, so a later read shows which entry landed under
    // which name; the x4plus names are stored in capitals.
    entries.push_back({"realesrgan-ncnn-vulkan-test/models/" + stored, std::string(name), 0644});
  }
  return make_archive(entries, true);
}

class EngineRuntime : public UpscaleTest {
 protected:

  void serve_release(HttpRoute route = {}) {
    route.body = release_archive();
    server_.serve("/release.zip", route);
  }
  std::expected<fs::path, std::string> ensure(std::string sha256 = "") {
    return ensure_upscale_runtime(states_.upscale_job, reporter(), {server_.url("/release.zip"), std::move(sha256)});
  }

  HttpFileServer server_;
};

// Pieces of 4,096 bytes give several events: the first says "Downloading the upscaling engine…" at
// 0 %, and the rest say "Downloading engine…" with percents that never fall and stay at or below
// 99. A second call finds everything ready and sends no request.
TEST_F(EngineRuntime, the_release_is_downloaded_unpacked_and_made_ready_once) {
  serve_release({.piece_size = 4096});
  auto folder = ensure();
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, engine_folder());
  const fs::path program = engine_folder() / "realesrgan-ncnn-vulkan";
  struct stat info{};
  ASSERT_EQ(::stat(program.c_str(), &info), 0);
  EXPECT_TRUE(info.st_mode & S_IXUSR);
  for (std::string_view name : UPSCALE_MODEL_FILES) {
    EXPECT_EQ(read_file(engine_folder() / "models" / name), name);
  }
  EXPECT_FALSE(fs::exists(engine_folder() / "realesrgan-linux.zip"));
  EXPECT_FALSE(fs::exists(engine_folder().parent_path() / "escape.txt"));
  EXPECT_EQ(server_.requests()[0].header("user-agent"), "Ardevo/0.1");

  const auto events = progress(UPSCALE_PROGRESS_EVENT);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0]["message"], "Downloading the upscaling engine…");
  EXPECT_EQ(events[0]["percent"], 0);
  double previous = 0;
  for (std::size_t i = 1; i < events.size(); ++i) {
    EXPECT_EQ(events[i]["message"], "Downloading engine…");
    EXPECT_GE(events[i]["percent"].get<double>(), previous);
    EXPECT_LE(events[i]["percent"].get<double>(), 99);
    previous = events[i]["percent"];
  }

  ASSERT_TRUE(ensure());
  EXPECT_EQ(server_.requests().size(), 1u);
}

// Cases: a 404 status, a body of 10 bytes announced as 20, a digest mismatch, and a length of (512
// << 20) + 1 = 536,870,913 bytes, one over the 512 MiB limit; no case leaves the archive behind.
TEST_F(EngineRuntime, download_failures_say_what_went_wrong_and_keep_no_archive) {
  struct Case {
    HttpRoute route;
    std::string sha256;
    std::string error;
  } cases[] = {
      {{.status = 404, .body = "no"}, "", "Download failed: The requested URL returned error: 404"},
      {{.body = "0123456789", .announced_length = 20}, "",
       "Download failed partway: the download ended early (10 / 20 bytes)"},
      {{.body = "0123456789"}, std::string(64, '0'),
       "The downloaded file doesn't match its SHA-256 digest"},
      {{.body = "0123456789", .announced_length = (std::uint64_t{512} << 20) + 1}, "",
       "The download is too large (over 512 MiB)"},
  };
  for (const auto& c : cases) {
    server_.serve("/release.zip", c.route);
    auto folder = ensure(c.sha256);
    EXPECT_EQ(folder ? "" : folder.error(), c.error);
    EXPECT_FALSE(fs::exists(engine_folder() / "realesrgan-linux.zip"));
  }
}

// Each case starts from an empty engine folder: text that is no zip, an encrypted entry, a file
// where the top folder goes (os error 20) and a folder where README.md goes (os error 21). The
// errors are prefix-matched because details follow, and the archive stays.
TEST_F(EngineRuntime, unpacking_failures_say_where_it_stopped_and_keep_the_archive) {
  const std::string top = "realesrgan-ncnn-vulkan-test";
  struct Case {
    std::string body;
    std::function<void()> prepare;
    std::string error;
  } cases[] = {
      {"this is not an archive", [] {}, "Couldn't read the zip file: "},
      {build_stored_zip({{"first.txt", "one"}, {"locked.txt", "two", false, true}}), [] {},
       "Couldn't read a zip entry: the entry is encrypted"},
      {release_archive(), [&] { write_file(engine_folder() / top, "a file where the folder goes"); },
       "Couldn't create a folder: Not a directory (os error 20)"},
      {release_archive(), [&] { fs::create_directories(engine_folder() / top / "README.md"); },
       "Couldn't create the extracted file: Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    fs::remove_all(engine_folder());
    fs::create_directories(engine_folder());
    c.prepare();
    server_.serve("/release.zip", {.body = c.body});
    auto folder = ensure();
    ASSERT_FALSE(folder);
    EXPECT_TRUE(folder.error().starts_with(c.error)) << folder.error();
    EXPECT_TRUE(fs::exists(engine_folder() / "realesrgan-linux.zip"));
  }
}

// When the program and every model already sit in the folder, here under old/, they are copied
// into models/ with no request; check_upscale_model_files then names the one file missing for
// animevideov3 at 3×.
TEST_F(EngineRuntime, models_found_elsewhere_in_the_folder_are_copied_without_a_download) {
  fs::create_directories(engine_folder() / "old");
  write_file(engine_folder() / "realesrgan-ncnn-vulkan", "program");
  for (std::string_view name : UPSCALE_MODEL_FILES) write_file(engine_folder() / "old" / name, "m");
  ASSERT_TRUE(ensure());
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(fs::exists(engine_folder() / "models" / "realesrgan-x4plus.bin"));
  EXPECT_TRUE(check_upscale_model_files(engine_folder(), "animevideov3", 3));
  fs::remove(engine_folder() / "models" / "realesr-animevideov3-x3.bin");
  EXPECT_EQ(check_upscale_model_files(engine_folder(), "animevideov3", 3).error(),
            "Model file not found: realesr-animevideov3-x3.bin");
}

// 5 ms pauses between 8 KiB pieces keep the two calls overlapping, yet the server sees one request
// and both calls succeed.
TEST_F(EngineRuntime, two_callers_at_once_download_once) {
  serve_release({.piece_size = 8192, .piece_pause = std::chrono::milliseconds(5)});
  std::expected<fs::path, std::string> first, second;
  std::thread other([&] { second = ensure(); });
  first = ensure();
  other.join();
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
  EXPECT_EQ(server_.requests().size(), 1u);
}

// With 20 s between 1 KiB pieces, a cancel after 300 ms ends the call with "Canceled" and no
// partial archive is left.
TEST_F(EngineRuntime, a_cancel_stops_a_stalled_download) {
  serve_release({.piece_size = 1024, .piece_pause = std::chrono::seconds(20)});
  std::thread canceler([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel_upscale(states_.upscale_job);
  });
  auto folder = ensure();
  canceler.join();
  EXPECT_EQ(folder.error(), "Canceled");
  EXPECT_FALSE(fs::exists(engine_folder() / "realesrgan-linux.zip"));
}

// Through the command: a cancelled download does not poison the next one.
TEST_F(EngineRuntime, after_a_cancel_mid_download_the_next_prepare_downloads_again_from_the_start) {
  // 2 ms pauses between 2 KiB pieces let the first progress event above 0 % arrive while the body
  // is still coming; the callback cancels there.
  serve_release({.piece_size = 2048, .piece_pause = std::chrono::milliseconds(2)});
  // Canceled once part of the body has arrived.
  shell_.on_event = [this](std::string_view, const nlohmann::json& payload) {
    if (payload["phase"] == "download" && payload["percent"].get<double>() > 0) {
      cancel_upscale(states_.upscale_job);
    }
  };
  CommandRegistry registry;
  register_upscale_commands(registry, {.upscaler = {server_.url("/release.zip"), ""}, .gpu_probe = true});
  const auto* entry = registry.find("prepare_upscale_runtime");
  ASSERT_NE(entry, nullptr);
  auto call = [&] {
    auto args = decode_args(*entry->spec, JsonBody{"{}"}, {}, registry);
    CommandContext context{shell_, states_, {"main", "main"}};
    return entry->handler(*args, context);
  };
  auto canceled = call();
  EXPECT_EQ(canceled.error(), "Canceled");
  // The flag is still set after the cancelled call, yet the next call succeeds, so a set flag from
  // an ended call does not stop a new prepare.
  EXPECT_TRUE(states_.upscale_job.cancel.load());

  shell_.on_event = nullptr;
  auto prepared = call();
  ASSERT_TRUE(prepared) << prepared.error();
  // Two requests show the second call downloaded from the start instead of resuming.
  EXPECT_EQ(server_.requests().size(), 2u);
  EXPECT_TRUE(fs::exists(engine_folder() / "models" / "realesrgan-x4plus.param"));
}

}  // namespace
}  // namespace ardevo::testing
