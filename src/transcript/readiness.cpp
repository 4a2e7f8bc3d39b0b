/*
 * Answers the transcription panel's readiness query. The two GPU answers come from a PCI sysfs
 * scan and from the Vulkan device names. Each is computed once per process through a
 * function-local static, unless the caller supplies a probe value. The GPU program and model
 * checks look at the disk on every call, and transcript_readiness_json turns the four answers into
 * the reply.
 */
#include "transcript/readiness.h"

#include <fstream>

#include "core/file_checks.h"
#include "platform/gpu_probe.h"
#include "transcript/gpu_program.h"
#include "transcript/gpu_vendor.h"
#include "transcript/transcript.h"

namespace ardevo {

namespace {

namespace fs = std::filesystem;

// A model file must be strictly larger than this to count as ready.
constexpr std::uintmax_t MODEL_READY_ABOVE = 1'000'000;

bool has_display_adapter() {
  static const bool present = detect_display_adapter();
  return present;
}

// An NVIDIA or discrete AMD device among the Vulkan devices.
bool gpu_offered() {
  static const bool offered = [] {
    std::string names;
    // Names are joined one per line, so names_offer_gpu sees them all as a single text.
    for (const std::string& name : vulkan_gpu_names()) names += name + "\n";
    return names_offer_gpu(names);
  }();
  return offered;
}

}  // namespace

nlohmann::ordered_json transcript_readiness_json(const TranscriptReadiness& readiness) {
  nlohmann::ordered_json answer;
  answer["gpuOption"] = readiness.gpu_option;
  answer["gpuHelperReady"] = readiness.gpu_helper_ready;
  answer["modelReady"] = readiness.model_ready;
  answer["hasGpu"] = readiness.has_gpu;
  return answer;
}

bool detect_display_adapter(const fs::path& devices) {
  std::error_code error;
  // Any error while opening or advancing the listing ends the scan with false.
  for (fs::directory_iterator it(devices, error), end; !error && it != end; it.increment(error)) {
    std::ifstream file(it->path() / "class");
    std::string value;
    // "0x030000": base class 0x03 is a display controller (VGA, 3D, other).
    if (file >> value && value.size() == 8 && value.starts_with("0x03")) return true;
  }
  return false;
}

bool model_file_ready(const fs::path& model_path) {
  if (!is_existing_regular_file(model_path)) return false;
  std::error_code error;
  const std::uintmax_t size = fs::file_size(model_path, error);
  // A failed size query counts as not ready, the same as a missing file.
  return !error && size > MODEL_READY_ABOVE;
}

std::expected<TranscriptReadiness, std::string> check_transcript_ready(std::optional<bool> gpu_probe) {
  auto dir = whisper_runtime_dir();
  if (!dir) return std::unexpected(dir.error());
  TranscriptReadiness readiness;
  // A set probe answers both fields alike. When unset they can differ, for example a PCI display
  // adapter that no Vulkan device offers.
  readiness.has_gpu = gpu_probe ? *gpu_probe : has_display_adapter();
  readiness.gpu_option = gpu_probe ? *gpu_probe : gpu_offered();
  readiness.gpu_helper_ready = installed_gpu_program().has_value();
  readiness.model_ready = model_file_ready(*dir / WHISPER_MODEL_FILE);
  return readiness;
}

}  // namespace ardevo
