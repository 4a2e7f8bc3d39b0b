// The memory a transcription's audio extraction needs for a long recording:
// a 2-hour AAC file (silence, 16 kHz mono) is decoded to 16 kHz mono floats
// through the job's own extraction, and the process's peak resident size is
// read afterwards. The samples alone are 7200 s x 16000 x 4 bytes = 461 MB;
// the peak shows what the extraction holds beyond them.
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/process.h"
#include "transcript/job.h"

namespace {

namespace fs = std::filesystem;

constexpr int SECONDS = 2 * 60 * 60;

// A line of /proc/self/status ("VmHWM", "VmRSS") in MB.
double status_mb(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(key + ":")) return std::stod(line.substr(key.size() + 1)) / 1000.0;
  }
  throw std::runtime_error("no " + key + " in /proc/self/status");
}

}  // namespace

int main() {
  try {
    std::string pattern = (fs::temp_directory_path() / "ardevo-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    const fs::path dir(pattern);
    const fs::path media = dir / "two-hours.m4a";
    auto made = ardevo::run_process(
        {.argv = {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "anullsrc=r=16000:cl=mono", "-t",
                  std::to_string(SECONDS), "-c:a", "aac", "-b:a", "16k", media.string()}});
    if (!made || !made->status.success()) throw std::runtime_error("ffmpeg could not make the fixture");

    const double before = status_mb("VmHWM");
    const std::atomic<bool> cancel{false};
    auto samples = ardevo::extract_pcm_audio("ffmpeg", media.string(), cancel);
    if (!samples) throw std::runtime_error(samples.error());
    const double samples_mb = static_cast<double>(samples->size() * sizeof(float)) / 1e6;
    std::cout << "2 h of audio: " << samples->size() << " samples (" << samples_mb << " MB); peak resident "
              << status_mb("VmHWM") << " MB (" << before << " MB before the extraction)\n";
    fs::remove_all(dir);
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "bench_transcript_audio_memory: " << error.what() << '\n';
    return 1;
  }
}
