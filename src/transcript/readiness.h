// What the transcription panel asks before it offers the device choice: the
// GPU answers (probed once per process) and whether the program and the
// model are already on disk (looked at on every call).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace ardevo {

struct TranscriptReadiness {
  bool gpu_option = false;        // an NVIDIA or discrete AMD Vulkan device
  bool gpu_helper_ready = false;  // the GPU program is on disk
  bool model_ready = false;       // the model file is there and larger than 1,000,000 bytes
  bool has_gpu = false;           // a PCI display adapter
};

// {gpuOption, gpuHelperReady, modelReady, hasGpu}.
nlohmann::ordered_json transcript_readiness_json(const TranscriptReadiness& readiness);

// True when a PCI device under `devices` (sysfs's bus folder) is of the
// display class 0x03.
bool detect_display_adapter(const std::filesystem::path& devices = "/sys/bus/pci/devices");

// The model file counts as ready from 1,000,001 bytes on.
bool model_file_ready(const std::filesystem::path& model_path);

// The whole answer. Fails only when the whisper runtime folder cannot be had.
// `gpu_probe`, when set, replaces both GPU probes.
std::expected<TranscriptReadiness, std::string> check_transcript_ready(std::optional<bool> gpu_probe = std::nullopt);

}  // namespace ardevo
