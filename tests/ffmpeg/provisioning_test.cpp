/*
 * Tests ensure_ffmpeg_installed end to end against a local HTTP file server, with PATH and the
 * data folder isolated. The fixture builds an FfmpegReady that points at the server and is pinned
 * to the SHA-256 of the body served last, then converts it with ffmpeg_source. Each test then
 * checks the result text, what lies in the runtime folder, the server's request log (its count,
 * headers and timing) and the recorded progress phases. The last test checks
 * is_allowed_download_url on its own.
 */
#include <gtest/gtest.h>

#include <future>
#include <random>
#include <thread>

#include "fakes/http_file_server.h"
#include "ffmpeg/archive_download.h"
#include "platform/http_get.h"
#include "ffmpeg/ffmpeg.h"
#include "ffmpeg/provisioning.h"
#include "isolated_tools.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HttpFileServer;
using testing::HttpRoute;
using testing::ScopedEnv;

// expect_no_leftovers looks for this path's last segment in the runtime folder, the name under
// which the archive is saved.
constexpr const char* ARCHIVE_PATH = "/builds/ffmpeg-test-build.tar.xz";
const std::string OK_SCRIPT = "#!/bin/sh\nexit 0\n";

class Provisioning : public testing::IsolatedTools {
 protected:
  // Provisions from the test's server, pinned to the body served last by
  // serve_archive unless `sha256` is given.
  std::expected<void, std::string> install(std::string path = ARCHIVE_PATH,
                                           std::optional<std::string> sha256 = std::nullopt) {
    // A fresh FfmpegReady is built for each call, with only download_source set.
    FfmpegReady ready;
    ready.download_source = FfmpegSource{server_.url(path), sha256.value_or(pin_)};
    return ensure_ffmpeg_installed(ffmpeg_source(ready));
  }

  void serve_archive(HttpRoute route) {
    // The pin is taken from the very body that is served, before the route is moved away.
    pin_ = testing::sha256_hex(route.body);
    server_.serve(ARCHIVE_PATH, std::move(route));
  }

  std::vector<nlohmann::json> download_events() const {
    std::vector<nlohmann::json> events;
    for (const auto& record : testing::recorded_progress()) {
      if (record.payload["phase"] == "download") events.push_back(record.payload);
    }
    return events;
  }

  // Phases with runs of "download" folded into one.
  std::vector<std::string> phase_sequence() const {
    std::vector<std::string> phases;
    for (const auto& phase : testing::recorded_phases()) {
      // A phase is dropped only when it repeats a preceding "download", so download, download,
      // unpack, done folds to download, unpack, done, while repeats of other phases are kept.
      if (phases.empty() || phases.back() != phase || phase != "download") phases.push_back(phase);
    }
    return phases;
  }

  void expect_no_leftovers() const {
    EXPECT_FALSE(fs::exists(runtime_dir() / "ffmpeg-test-build.tar.xz"));
    // Neither the downloaded archive nor the ffmpeg_release_temp folder may remain after an
    // install, whether it succeeds or fails.
    EXPECT_FALSE(fs::exists(runtime_dir() / "ffmpeg_release_temp"));
  }

  HttpFileServer server_;
  // The default pin is the digest of an empty body, which stands for any test that serves nothing
  // through serve_archive, such as the 404 test.
  std::string pin_ = testing::sha256_hex("");
};

TEST_F(Provisioning, download_with_length_installs_both_tools_and_reports_each_phase) {
  const std::string archive = testing::make_build_archive();
  serve_archive({.body = archive});

  auto result = install();
  ASSERT_TRUE(result) << result.error();

  EXPECT_TRUE(ffmpeg_available());
  EXPECT_EQ(resolve_ffmpeg_path(), runtime_dir() / "ffmpeg");
  EXPECT_EQ(resolve_ffprobe_path(), runtime_dir() / "ffprobe");
  // The build archive holds no ffplay, so none may appear.
  EXPECT_FALSE(fs::exists(runtime_dir() / "ffplay"));
  // The archive stores the tools as 0644, so this execute bit must have been set by the installer.
  EXPECT_TRUE((fs::status(runtime_dir() / "ffmpeg").permissions() & fs::perms::owner_exec) !=
              fs::perms::none);
  expect_no_leftovers();

  EXPECT_EQ(phase_sequence(), (std::vector<std::string>{"download", "unpack", "done"}));
  auto downloads = download_events();
  ASSERT_GE(downloads.size(), 2u);
  // The first report is at 0 bytes, every report carries the Content-Length as its total, and the
  // last report reaches that total.
  EXPECT_EQ(downloads.front()["downloadedBytes"], 0);
  for (const auto& event : downloads) EXPECT_EQ(event["totalBytes"], archive.size());
  EXPECT_EQ(downloads.back()["downloadedBytes"], archive.size());
  // Reports for every phase other than download carry zeros in both count fields.
  for (const auto& record : testing::recorded_progress()) {
    if (record.payload["phase"] != "download") {
      EXPECT_EQ(record.payload["downloadedBytes"], 0);
      EXPECT_EQ(record.payload["totalBytes"], 0);
    }
  }

  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].header("User-Agent"), "Ardevo");
}

TEST_F(Provisioning, download_without_length_reports_total_zero_and_still_installs) {
  const std::string archive = testing::make_build_archive();
  // With no length announced and the body sent in 4096-byte pieces, every report must give a total
  // of 0.
  serve_archive({.body = archive, .announce_length = false, .piece_size = 4096});

  auto result = install();
  ASSERT_TRUE(result) << result.error();
  auto downloads = download_events();
  ASSERT_FALSE(downloads.empty());
  for (const auto& event : downloads) EXPECT_EQ(event["totalBytes"], 0);
  EXPECT_EQ(downloads.back()["downloadedBytes"], archive.size());
  EXPECT_TRUE(fs::exists(runtime_dir() / "ffmpeg"));
}

// This ZIP has a different top folder ("build") and includes ffplay, which is installed too, while
// the .zip download is removed.
TEST_F(Provisioning, zip_build_archive_is_unpacked_too) {
  const std::string script = "#!/bin/sh\nexit 0\n";
  const std::string zip = testing::make_archive(
      {{"build/bin/ffmpeg", script, 0644}, {"build/bin/ffplay", script, 0644}}, /*zip=*/true);
  server_.serve("/builds/ffmpeg-test-build.zip", {.body = zip});
  auto result = install("/builds/ffmpeg-test-build.zip", testing::sha256_hex(zip));
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(fs::exists(runtime_dir() / "ffplay"));
  EXPECT_FALSE(fs::exists(runtime_dir() / "ffmpeg-test-build.zip"));
}

// The server announces the full length but sends only half, so each of the three attempts ends
// early before the error is reported.
TEST_F(Provisioning, short_body_fails_after_three_attempts_and_removes_the_archive) {
  const std::string archive = testing::make_build_archive();
  serve_archive({.body = archive.substr(0, archive.size() / 2),
                 .announced_length = archive.size()});

  auto result = install();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "FFmpeg download ended early");
  EXPECT_EQ(server_.requests().size(), 3u);
  expect_no_leftovers();
  EXPECT_FALSE(fs::exists(runtime_dir() / "ffmpeg"));
  // Each attempt starts again at 0 bytes; the last event is the error.
  auto downloads = download_events();
  // Exactly one report at 0 bytes per attempt shows each attempt restarts from zero.
  EXPECT_EQ(std::count_if(downloads.begin(), downloads.end(),
                          [](const auto& e) { return e["downloadedBytes"] == 0; }),
            3);
  EXPECT_EQ(testing::recorded_phases().back(), "error");
}

// 404 is retried like other failures; the 1900 ms bound leaves 100 ms of slack below the
// two-second pause.
TEST_F(Provisioning, not_found_is_tried_three_times_two_seconds_apart) {
  // No route: every request answers 404.
  auto result = install();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Failed to download FFmpeg: ")) << result.error();
  EXPECT_NE(result.error().find("404"), std::string::npos) << result.error();

  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 3u);
  for (std::size_t i = 1; i < requests.size(); ++i) {
    const auto gap = requests[i].received_at - requests[i - 1].received_at;
    EXPECT_GE(gap, 1900ms);
  }
  // A 404 produces no download report, only the final error.
  EXPECT_EQ(testing::recorded_phases(), (std::vector<std::string>{"error"}));
}

TEST_F(Provisioning, server_errors_before_success_are_retried) {
  // The first two requests answer 500 and the third serves the archive.
  serve_archive({.body = testing::make_build_archive(), .fail_times = 2, .fail_status = 500});
  auto result = install();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(server_.requests().size(), 3u);
  EXPECT_EQ(phase_sequence(), (std::vector<std::string>{"download", "unpack", "done"}));
}

TEST_F(Provisioning, redirects_are_followed_and_the_archive_keeps_the_first_name) {
  const std::string archive = testing::make_build_archive();
  // The chain is a 302 to a relative path, then a 301 to an absolute URL, then the body: three
  // requests in all, each with the User-Agent header.
  serve_archive({.status = 302, .location = "/hop1"});
  server_.serve("/hop1", {.status = 301, .location = server_.url("/mirror/other-name.tar.xz")});
  server_.serve("/mirror/other-name.tar.xz", {.body = archive});

  // The pin is given explicitly because serve_archive pinned the redirect's empty body.
  auto result = install(ARCHIVE_PATH, testing::sha256_hex(archive));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(server_.requests().size(), 3u);
  for (const auto& request : server_.requests()) EXPECT_EQ(request.header("User-Agent"), "Ardevo");
  EXPECT_TRUE(fs::exists(runtime_dir() / "ffmpeg"));
}

TEST_F(Provisioning, endless_redirects_stop_after_ten_hops) {
  // A redirect to itself: each attempt makes the first request plus ten followed hops, which is 11
  // requests, and three attempts give 33.
  serve_archive({.status = 302, .location = ARCHIVE_PATH});
  auto result = install();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Failed to download FFmpeg: ")) << result.error();
  // Three attempts of the first request and ten followed hops each.
  EXPECT_EQ(server_.requests().size(), 33u);
  EXPECT_EQ(testing::recorded_phases(), (std::vector<std::string>{"error"}));
}

TEST_F(Provisioning, redirect_to_a_scheme_other_than_http_is_not_followed) {
  // The ftp redirect is not followed, so each attempt costs one request and three attempts cost
  // three.
  serve_archive({.status = 302, .location = "ftp://127.0.0.1/ffmpeg.tar.xz"});
  auto result = install();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Failed to download FFmpeg: ")) << result.error();
  EXPECT_EQ(server_.requests().size(), 3u);
}

TEST_F(Provisioning, archive_matching_the_pin_is_installed) {
  const std::string archive = testing::make_build_archive();
  serve_archive({.body = archive});
  std::string pin = testing::sha256_hex(archive);
  // An uppercase pin is accepted, so the pin comparison ignores letter case.
  for (auto& c : pin) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto result = install(ARCHIVE_PATH, pin);
  ASSERT_TRUE(result) << result.error();
}

TEST_F(Provisioning, archive_not_matching_the_pin_leaves_nothing_runnable) {
  const std::string archive = testing::make_build_archive();
  serve_archive({.body = archive});
  // A mismatching pin stops the install before unpacking, so no "unpack" phase is ever recorded.
  auto result = install(ARCHIVE_PATH, testing::sha256_hex("something else"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "The FFmpeg download does not match its SHA-256 pin");
  EXPECT_FALSE(fs::exists(runtime_dir() / "ffmpeg"));
  EXPECT_FALSE(fs::exists(runtime_dir() / "ffprobe"));
  expect_no_leftovers();
  EXPECT_FALSE(ffmpeg_available());
  EXPECT_EQ(testing::recorded_phases().back(), "error");
  const auto phases = testing::recorded_phases();
  EXPECT_EQ(std::count(phases.begin(), phases.end(), "unpack"), 0);
}

struct UnpackCase {
  const char* name;
  std::vector<testing::ArchiveEntry> entries;
  const char* message_start;
};

void PrintTo(const UnpackCase& c, std::ostream* out) { *out << c.name; }

class BadArchive : public Provisioning, public ::testing::WithParamInterface<UnpackCase> {};

// For every case the runtime folder ends up empty, nothing named "escaped" appears beside it, and
// the error follows the unpack phase.
TEST_P(BadArchive, fails_with_the_unpackers_message_and_removes_the_archive) {
  // These entries use the ArchiveEntry default mode of 0755.
  serve_archive({.body = testing::make_archive(GetParam().entries)});

  auto result = install();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with(GetParam().message_start)) << result.error();
  expect_no_leftovers();
  EXPECT_TRUE(fs::is_empty(runtime_dir()));
  EXPECT_FALSE(fs::exists(runtime_dir().parent_path() / "escaped"));
  EXPECT_EQ(phase_sequence(), (std::vector<std::string>{"download", "unpack", "error"}));
}

// A missing ffmpeg, an ffmpeg outside bin, bin at the top level and an escaping name all fail
// while unpacking ffmpeg; two top folders, or only a file at the top level, fail while finding the
// inner folder.
INSTANTIATE_TEST_SUITE_P(
    Provisioning, BadArchive,
    ::testing::Values(
        UnpackCase{"without_ffmpeg",
                   {{"build/bin/ffprobe", OK_SCRIPT}, {"build/README", "x"}},
                   "Failed to unpack ffmpeg: "},
        UnpackCase{"ffmpeg_outside_bin", {{"build/ffmpeg", OK_SCRIPT}}, "Failed to unpack ffmpeg: "},
        UnpackCase{"two_top_level_folders",
                   {{"one/bin/ffmpeg", OK_SCRIPT}, {"two/bin/ffprobe", OK_SCRIPT}},
                   "Failed to get inner folder: "},
        UnpackCase{"bin_at_top_level", {{"bin/ffmpeg", OK_SCRIPT}}, "Failed to unpack ffmpeg: "},
        UnpackCase{"only_a_file_at_top_level", {{"ffmpeg", OK_SCRIPT}}, "Failed to get inner folder: "},
        UnpackCase{"escaping_names_are_not_written",
                   {{"build/bin/../../../escaped", OK_SCRIPT}, {"build/bin/ffprobe", OK_SCRIPT}},
                   "Failed to unpack ffmpeg: "}),
    [](const auto& info) { return std::string(info.param.name); });

// The read error from the unpacker is passed through with its own prefix.
TEST_F(Provisioning, body_that_is_not_an_archive_fails_to_read) {
  serve_archive({.body = "this is not an archive at all"});
  auto result = install();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Failed to read TAR archive: ")) << result.error();
  expect_no_leftovers();
}

TEST_F(Provisioning, unpacked_ffmpeg_that_does_not_start_is_reported) {
  // The unpacked tools answer "-version" with exit code 1, so the installed ffmpeg fails its start
  // check.
  serve_archive({.body = testing::make_build_archive("ffmpeg-test-build", 1)});
  auto result = install();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "FFmpeg was downloaded but could not be started");
  expect_no_leftovers();
  EXPECT_EQ(phase_sequence(), (std::vector<std::string>{"download", "unpack", "error"}));
}

TEST_F(Provisioning, working_ffmpeg_means_no_download_and_no_event) {
  // An ffmpeg that works on PATH means no request and no event, even though an archive is being
  // served.
  testing::write_fake_tool(path_bin() / "ffmpeg");
  serve_archive({.body = testing::make_build_archive()});
  ASSERT_TRUE(install());
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(testing::recorded_progress().empty());
}

TEST_F(Provisioning, address_without_a_file_name_sends_only_an_error_event) {
  // "/" has no file name to save under, so the install fails before any request.
  auto result = install("/");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Invalid FFmpeg URL");
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(testing::recorded_phases(), (std::vector<std::string>{"error"}));
}

TEST_F(Provisioning, runtime_folder_that_cannot_be_created_fails_with_the_system_text) {
  // XDG_DATA_HOME names a regular file here, so the runtime folder below it cannot be created and
  // the error carries the system text with "(os error N)".
  testing::write_file(temp_ / "a-file", "x");
  ScopedEnv data("XDG_DATA_HOME", (temp_ / "a-file").string());
  auto result = install();
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("(os error "), std::string::npos) << result.error();
  EXPECT_EQ(testing::recorded_phases(), (std::vector<std::string>{"error"}));
}

TEST_F(Provisioning, archive_that_cannot_be_written_fails_with_the_system_text) {
  serve_archive({.body = testing::make_build_archive()});
  // A folder sits where the archive file must be written, so opening it fails with EISDIR; this
  // failure is retried like a download failure, three times, and no download report is recorded.
  fs::create_directories(runtime_dir() / "ffmpeg-test-build.tar.xz" / "in-the-way");
  auto result = install();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), std::error_code(EISDIR, std::system_category()).message() +
                                " (os error " + std::to_string(EISDIR) + ")");
  EXPECT_EQ(server_.requests().size(), 3u);
  EXPECT_EQ(testing::recorded_phases(), (std::vector<std::string>{"error"}));
}

TEST_F(Provisioning, two_racing_callers_cause_one_download) {
  // Small pieces with pauses keep the download running while the second caller arrives; both
  // callers succeed, yet only one request and one "done" are seen.
  serve_archive({.body = testing::make_build_archive(), .piece_size = 2048, .piece_pause = 20ms});
  auto first = std::async(std::launch::async, [this] { return install(); });
  auto second = std::async(std::launch::async, [this] { return install(); });
  auto a = first.get();
  auto b = second.get();
  EXPECT_TRUE(a) << a.error();
  EXPECT_TRUE(b) << b.error();
  EXPECT_EQ(server_.requests().size(), 1u);
  const auto phases = testing::recorded_phases();
  EXPECT_EQ(std::count(phases.begin(), phases.end(), "done"), 1);
}

TEST_F(Provisioning, download_reports_are_at_least_250_ms_apart_except_the_last) {
  // Random bytes do not compress, so the archive stays about 40 KiB.
  std::mt19937 random(7);
  std::string noise(40 * 1024, '\0');
  for (auto& c : noise) c = static_cast<char>(random());
  const std::string archive = testing::make_archive(
      {{"build/bin/ffmpeg", OK_SCRIPT}, {"build/share/noise.bin", noise, 0644}});
  // About 40 pieces sent 30 ms apart take roughly 1.2 s, so the 250 ms throttle allows only a
  // handful of reports, well under 20.
  serve_archive({.body = archive, .piece_size = 1024, .piece_pause = 30ms});

  ASSERT_TRUE(install());
  std::vector<testing::ProgressRecord> downloads;
  for (const auto& record : testing::recorded_progress()) {
    if (record.payload["phase"] == "download") downloads.push_back(record);
  }
  // First report at 0, one for the first piece, then throttled, then the last.
  ASSERT_GE(downloads.size(), 4u);
  EXPECT_LT(downloads.size(), 20u);
  EXPECT_EQ(downloads.front().payload["downloadedBytes"], 0);
  // The check starts at i = 2 because the 0-byte report and the first piece may come close
  // together, and it stops before the last report, which is not throttled; 240 ms leaves slack.
  for (std::size_t i = 2; i + 1 < downloads.size(); ++i) {
    EXPECT_GE(downloads[i].at - downloads[i - 1].at, 240ms) << "report " << i;
  }
  // Counts never decrease and end at the archive's size.
  std::uint64_t previous = 0;
  for (const auto& record : downloads) {
    const std::uint64_t count = record.payload["downloadedBytes"];
    EXPECT_GE(count, previous);
    previous = count;
  }
  EXPECT_EQ(previous, archive.size());
}

TEST_F(Provisioning, built_in_source_downloads_nothing_and_names_the_system_package) {
  // A default FfmpegReady gives a source with an empty url, which is refused without creating the
  // runtime folder.
  const FfmpegSource source = ffmpeg_source(FfmpegReady{});
  EXPECT_EQ(source.url, "");
  auto result = ensure_ffmpeg_installed(source);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "No FFmpeg download is configured: install ffmpeg from the system's packages");
  EXPECT_FALSE(fs::exists(runtime_dir()));
  EXPECT_EQ(testing::recorded_phases(), (std::vector<std::string>{"error"}));
}

TEST_F(Provisioning, address_without_a_valid_pin_is_refused_before_any_request) {
  const std::string archive = testing::make_build_archive();
  serve_archive({.body = archive});
  const std::string digest = testing::sha256_hex(archive);
  // The refused pins are an empty string, 63 and 65 characters, 64 characters that are not hex,
  // and a space at either end, so a pin must be exactly 64 hex characters.
  const std::string refused_pins[] = {
      "",
      digest.substr(1),
      digest + "0",
      std::string(64, 'g'),
      digest.substr(0, 63) + " ",
      " " + digest.substr(1),
  };
  for (const auto& pin : refused_pins) {
    // Progress is cleared on each pass so that each pin's phases are checked on their own.
    testing::clear_progress();
    auto result = install(ARCHIVE_PATH, pin);
    ASSERT_FALSE(result) << "pin '" << pin << "'";
    EXPECT_EQ(result.error(), "The FFmpeg download address has no valid SHA-256 pin") << "pin '" << pin << "'";
    EXPECT_EQ(testing::recorded_phases(), (std::vector<std::string>{"error"})) << "pin '" << pin << "'";
  }
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_FALSE(fs::exists(runtime_dir() / "ffmpeg"));
}

// Any https host is allowed, but http only to 127.x.x.x, to exactly "localhost" or to [::1]; every
// other scheme, host or non-URL is refused.
TEST(DownloadAddress, only_https_or_loopback_http_is_fetched) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://example.org/ffmpeg.tar.xz", true},
      {"http://127.0.0.1:8080/ffmpeg.tar.xz", true},
      {"http://127.10.0.3/ffmpeg.tar.xz", true},
      {"http://localhost/ffmpeg.tar.xz", true},
      {"http://[::1]:9/ffmpeg.tar.xz", true},
      {"http://example.org/ffmpeg.tar.xz", false},
      {"http://128.0.0.1/ffmpeg.tar.xz", false},
      {"http://localhost.example.org/ffmpeg.tar.xz", false},
      {"ftp://127.0.0.1/ffmpeg.tar.xz", false},
      {"file:///tmp/ffmpeg.tar.xz", false},
      {"not a url", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_allowed_download_url(c.url), c.allowed) << c.url;
  }
}

}  // namespace
}  // namespace ardevo
