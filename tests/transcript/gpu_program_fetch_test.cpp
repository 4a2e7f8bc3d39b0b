// The GPU program's download: only against a pinned SHA-256, never kept when
// the bytes differ or the user cancels, run once it matches.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>

#include "fakes/http_file_server.h"
#include "platform/sha256.h"
#include "support/temp_dir.h"
#include "transcript/gpu_program.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HttpFileServer;
using testing::HttpRoute;
using testing::ScopedEnv;
using testing::TempDir;

// Three floats, written to the samples file as 12 bytes.
const std::vector<float> SAMPLES = {0.25F, -0.5F, 0.0F};

// Pins in the form hex_digest gives are accepted, while an upper-cased copy of the same digest is
// refused.
std::string sha256_hex(std::string_view bytes) {
  Sha256 digest;
  digest.update(bytes);
  return digest.hex_digest();
}

class GpuProgramDownload : public ::testing::Test {
 protected:
  // dir_ is declared first, so XDG_DATA_HOME points into it while the test runs and is restored
  // before the folder is removed. The fake program reads its script from FAKE_GPU_PROGRAM_SCRIPT
  // and writes one RESULT line.
  GpuProgramDownload()
      : data_home_("XDG_DATA_HOME", dir_.str()),
        script_("FAKE_GPU_PROGRAM_SCRIPT", R"(out RESULT [{"start":0,"end":1.5,"text":" Hi"}])") {}

  // The program as served: a script that hands over to the fake program.
  const std::string program_bytes = "#!/bin/sh\nexec '" + std::string(FAKE_GPU_PROGRAM) + "' \"$@\"\n";

  // gpu_program_path depends on XDG_DATA_HOME, which the constructor set to the test's folder.
  fs::path gpu_folder() const { return gpu_program_path()->parent_path(); }

  GpuRunResult run(const GpuProgramSource& source, const TranscriptEmitter& emit = [](const TranscriptProgress&) {}) {
    return transcribe_with_gpu_program(emit, cancel_, source, dir_ / "model.bin", SAMPLES, "en");
  }

  // Nothing of a download is left: no program, no partial file, no samples.
  void expect_nothing_kept() const {
    // The saved name is the runner's own, "trelvox-1.0.0", whatever the URL path is.
    EXPECT_FALSE(fs::exists(gpu_folder() / "trelvox-1.0.0"));
    EXPECT_FALSE(fs::exists(gpu_folder() / "trelvox-1.0.0.partial"));
    EXPECT_FALSE(fs::exists(gpu_folder() / "input.f32"));
  }

  TempDir dir_;
  ScopedEnv data_home_;
  ScopedEnv script_;
  HttpFileServer server_;
  std::atomic<bool> cancel_{false};
};

// Folds a result into one string, so a mismatch prints the failure's text.
std::string failure_text(const GpuRunResult& result) {
  if (result) return "(success)";
  return result.error().kind == GpuRunError::Kind::canceled ? "(canceled)" : result.error().text;
}

TEST_F(GpuProgramDownload, a_matching_download_is_kept_made_executable_and_run) {
  server_.serve("/trelvox", {.body = program_bytes});
  auto result = run({server_.url("/trelvox"), sha256_hex(program_bytes)});
  ASSERT_TRUE(result) << failure_text(result);
  ASSERT_EQ(result->size(), 1u);
  EXPECT_EQ((*result)[0].text, " Hi");
  const fs::path program = gpu_folder() / "trelvox-1.0.0";
  // The owner's execute bit is set on the kept program.
  EXPECT_EQ((fs::status(program).permissions() & fs::perms::owner_exec), fs::perms::owner_exec);
  EXPECT_FALSE(fs::exists(gpu_folder() / "trelvox-1.0.0.partial"));
  // Exactly one request: the download itself, with no retry.
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(GpuProgramDownload, bytes_that_differ_from_the_pin_are_deleted_and_never_run) {
  // A runnable script whose bytes differ from the pinned ones; the error quotes the hash that was
  // actually received.
  const std::string other = "#!/bin/sh\necho RESULT '[]'\n";
  server_.serve("/trelvox", {.body = other});
  auto result = run({server_.url("/trelvox"), sha256_hex(program_bytes)});
  EXPECT_EQ(failure_text(result), "the downloaded program doesn't match (sha256 " + sha256_hex(other) + ")");
  expect_nothing_kept();
}

TEST_F(GpuProgramDownload, without_a_valid_pin_nothing_is_requested) {
  server_.serve("/trelvox", {.body = program_bytes});
  const std::string pin = sha256_hex(program_bytes);
  std::string upper = pin;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Refused pins: empty, 63 characters, 65 characters, upper case, and 64 characters that are not
  // hex.
  for (const std::string& sha256 : {std::string(), pin.substr(1), pin + "0", upper, std::string(64, 'g')}) {
    SCOPED_TRACE(sha256);
    auto result = run({server_.url("/trelvox"), sha256});
    EXPECT_EQ(failure_text(result), "download: no valid SHA-256 is set for the GPU transcription program");
    expect_nothing_kept();
  }
  // Every pin was refused before any connection, so the server saw no request at all.
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(GpuProgramDownload, a_cancel_during_the_download_deletes_the_partial_file) {
  // The body comes in 8-byte pieces with 200 ms between them, so the download lasts long enough
  // for a cancel to land mid-way.
  server_.serve("/trelvox", {.body = program_bytes, .piece_size = 8, .piece_pause = 200ms});
  std::mutex lock;
  std::vector<std::string> phases;
  auto result = run({server_.url("/trelvox"), sha256_hex(program_bytes)}, [&](const TranscriptProgress& event) {
    std::scoped_lock guard(lock);
    phases.push_back(event.phase);
    // Canceled once the first data has arrived.
    if (event.phase == "download") cancel_ = true;
  });
  EXPECT_EQ(failure_text(result), "(canceled)");
  // The program was never loaded.
  ASSERT_FALSE(phases.empty());
  for (const std::string& phase : phases) EXPECT_EQ(phase, "download");
  expect_nothing_kept();
}

}  // namespace
}  // namespace ardevo
