/*
 * Runs a tool to its end with no standard input, capturing standard output and standard error.
 */
#include "media/tool_runs.h"

namespace ardevo {

std::expected<RunOutput, std::string> run_tool(const std::vector<std::string>& argv) {
  SpawnOptions options;
  options.argv = argv;
  options.stdin_mode = Stdio::null;
  options.stdout_mode = Stdio::pipe;
  options.stderr_mode = Stdio::pipe;
  return run_process(options);
}

}  // namespace ardevo
