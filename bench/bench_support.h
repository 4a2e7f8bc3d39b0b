// Helpers the benchmarks share: a tool run that must succeed, one temporary
// work folder per run, and the text the speech fixtures speak.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/process.h"

namespace ardevo::bench {

inline constexpr const char* SPEECH =
    "The weather was warm and clear, so we walked along the river to the old market. There were "
    "stalls with fresh bread, cheese, apples and flowers, and a man was playing the violin near the "
    "bridge. We bought some fruit and sat on a bench to watch the boats go by.";

inline void run(const std::vector<std::string>& argv) {
  auto output = run_process({.argv = argv});
  if (!output || !output->status.success()) throw std::runtime_error(argv[0] + " failed");
}

inline std::filesystem::path work_dir() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "ardevo-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return std::filesystem::path(pattern);
  }();
  return dir;
}

}  // namespace ardevo::bench
