// Which ffmpeg and ffprobe run: the provisioned copy, then the one beside the
// executable, then whatever PATH gives.
#include <chrono>
#include <system_error>
#include <vector>

#include "ffmpeg/ffmpeg.h"
#include "platform/folders.h"
#include "platform/process.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;

// A hung "-version" must not hold a worker.
constexpr std::chrono::seconds kProbeLimit{15};

bool entry_exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

// The places to look, in order; the last is the bare name for a PATH lookup.
std::vector<fs::path> tool_candidates(std::string_view name) {
  std::vector<fs::path> candidates;
  if (auto runtime = find_runtime_tool(name)) candidates.push_back(*runtime);
  if (auto dir = executable_folder(); dir && entry_exists(*dir / name)) {
    candidates.push_back(*dir / name);
  }
  candidates.emplace_back(name);
  return candidates;
}

std::optional<fs::path> find_working_tool(std::string_view name) {
  for (const auto& candidate : tool_candidates(name)) {
    if (probe_tool_version(candidate)) return candidate;
  }
  return std::nullopt;
}

fs::path resolve_tool(std::string_view name) {
  if (auto working = find_working_tool(name)) return *working;
  return tool_candidates(name).front();
}

}  // namespace

std::optional<fs::path> ffmpeg_runtime_dir() {
  fs::path root = runtime_tools_dir();
  if (root.empty()) return std::nullopt;
  return root / "ffmpeg";
}

std::optional<fs::path> find_runtime_tool(std::string_view name) {
  auto dir = ffmpeg_runtime_dir();
  if (!dir) return std::nullopt;
  fs::path tool = *dir / name;
  if (!entry_exists(tool)) return std::nullopt;
  return tool;
}

bool probe_tool_version(const fs::path& program) {
  SpawnOptions options{.argv = {program.string(), "-version"},
                       .stdin_mode = Stdio::null,
                       .stdout_mode = Stdio::null,
                       .stderr_mode = Stdio::null};
  auto run = run_process(options, RunLimits{.timeout = kProbeLimit});
  return run && !run->timed_out && run->status.success();
}

std::optional<fs::path> find_working_ffmpeg() { return find_working_tool("ffmpeg"); }
std::optional<fs::path> find_working_ffprobe() { return find_working_tool("ffprobe"); }
fs::path resolve_ffmpeg_path() { return resolve_tool("ffmpeg"); }
fs::path resolve_ffprobe_path() { return resolve_tool("ffprobe"); }
bool ffmpeg_available() { return find_working_ffmpeg().has_value(); }

}  // namespace ardevo
