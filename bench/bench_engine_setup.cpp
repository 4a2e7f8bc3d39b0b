// Engine setup speed against the system's own tools, same files, same run:
//   copying a 2 GB engine file with progress   vs  cp           (goal: within 1.1x)
//   downloading 500 MB with streamed SHA-256    vs  curl -o + sha256sum  (goal: within 1.2x)
// Files are made in a temporary folder (under $TMPDIR) and removed at the end.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine_setup/file_copy.h"
#include "engine_setup/verified_download.h"
#include "fakes/http_file_server.h"
#include "platform/process.h"
#include "platform/sha256.h"

namespace fs = std::filesystem;
using namespace ardevo;

namespace {

// The timing uses steady_clock, so a wall-clock adjustment during a run cannot change the result.
double seconds_of(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of `runs` timings, each after `prepare`.
double best_of(int runs, const std::function<void()>& prepare, const std::function<void()>& work) {
  // The starting value is larger than any real timing, so the first run always replaces it; only
  // the fastest of the runs is kept.
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    // prepare runs before the clock starts, so removing the previous target is not counted in the
    // timing.
    prepare();
    best = std::min(best, seconds_of(work));
  }
  return best;
}

void run_tool(std::vector<std::string> argv) {
  // The tool's output goes to null so printing adds nothing to its time; a failed spawn or an
  // unsuccessful exit status ends the whole bench with status 1.
  auto result = run_process({.argv = std::move(argv), .stdout_mode = Stdio::null, .stderr_mode = Stdio::null}, {});
  if (!result || !result->status.success()) {
    std::fprintf(stderr, "tool failed\n");
    std::exit(1);
  }
}

std::string pattern(std::size_t bytes) {
  std::string out(bytes, '\0');
  std::uint64_t state = 88172645463325252ull;
  // Each xorshift step fills 8 bytes, and the fixed seed gives the same bytes on every call; if
  // bytes is not a multiple of 8, the last 1 to 7 bytes stay zero.
  for (std::size_t i = 0; i + 8 <= bytes; i += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::memcpy(out.data() + i, &state, 8);
  }
  return out;
}

}  // namespace

int main() {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder_pattern = (fs::path(tmp && *tmp ? tmp : "/tmp") / "ardevo-bench-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX inside folder_pattern's own buffer, so after it succeeds
  // the string names the folder it created.
  if (!::mkdtemp(folder_pattern.data())) return 1;
  const fs::path folder = folder_pattern;
  std::atomic<bool> cancel{false};
  int events = 0;
  // One reporter and one event counter serve every run; the count printed after the copies sums
  // the events of all three copy runs.
  EngineProgressReporter reporter(5, [&](const nlohmann::json&) { ++events; });

  // Copy.
  const fs::path source = folder / "engine.gguf";
  {
    const std::string block = pattern(64 << 20);
    std::ofstream out(source, std::ios::binary);
    // 32 writes of a 64 MiB block give a 2 GiB source of 2,147,483,648 bytes, which the printout
    // shows as 2.1 GB.
    for (int i = 0; i < 32; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  const std::uint64_t size = fs::file_size(source);
  const fs::path target = folder / "copy.gguf";
  auto clear_target = [&] { fs::remove(target); };
  const double cp_time = best_of(3, clear_target, [&] { run_tool({"cp", source.string(), target.string()}); });
  const double copy_time = best_of(3, clear_target, [&] {
    std::uint64_t counter = 0;
    if (!copy_file_with_progress(reporter, cancel, source, target, counter, size)) std::exit(1);
  });
  std::printf("copy %.1f GB: ours %.2f s, cp %.2f s, ratio %.2f (goal <= 1.10), %d events\n",
              size / 1e9, copy_time, cp_time, copy_time / cp_time, events);
  fs::remove(source);
  fs::remove(target);

  // Download.
  testing::HttpFileServer server;
  std::string body = pattern(500'000'000);
  Sha256 digest;
  digest.update(body);
  // The digest and size are taken from body before it is moved into the server, because body is
  // left empty by the move.
  const EngineDownload record{"model.gguf", server.url("/model.gguf"), digest.hex_digest(), body.size()};
  server.serve("/model.gguf", {.body = std::move(body)});
  const fs::path downloaded = folder / "model.gguf";
  auto clear_download = [&] { fs::remove(downloaded); };
  // The system tools' timing includes a full read-back by sha256sum after curl has written the
  // file, so both sides end with the file written and hashed.
  const double curl_time = best_of(3, clear_download, [&] {
    run_tool({"curl", "-s", "-o", downloaded.string(), record.url});
    run_tool({"sha256sum", downloaded.string()});
  });
  // fetch_engine_archive gets the record with the expected digest and size; any error is printed
  // and ends the bench, so a ratio is printed only when both sides finished.
  const double fetch_time = best_of(3, clear_download, [&] {
    auto fetched = fetch_engine_archive(reporter, cancel, "bench", record, downloaded);
    if (!fetched) {
      std::fprintf(stderr, "%s\n", fetched.error().c_str());
      std::exit(1);
    }
  });
  std::printf("download 500 MB: ours %.2f s, curl -o + sha256sum %.2f s, ratio %.2f (goal <= 1.20)\n",
              fetch_time, curl_time, fetch_time / curl_time);
  fs::remove_all(folder);
  return 0;
}
