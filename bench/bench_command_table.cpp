// Cost of routing one small synchronous call through the command table, and of
// the access check the shell makes before it.
#include <benchmark/benchmark.h>

#include "config/app_config.h"
#include "core/command_table.h"
#include "core/shared_states.h"
#include "core/task_runtime.h"
#include "fakes/recording_shell.h"

namespace {

using namespace ardevo;

// Each iteration builds a new PageCall with its own responder and passes it to dispatch_command,
// so the timing covers building the call as well as routing it and producing the handler's JSON.
void BM_DispatchSmallSyncCommand(benchmark::State& state) {
  CommandRegistry registry;
  // The handler only echoes the given path with found set to false and reads no file, so the
  // timing is mostly routing and argument parsing.
  registry.add("read_sidecar_text", [](const CommandArgs& args, CommandContext&) -> CommandResult {
    return nlohmann::json{{"text", args.text("path")}, {"found", false}};
  });
  testing::RecordingShell shell;
  SharedStates states;
  TaskRuntime runtime(1);
  std::size_t answered = 0;
  const std::string body = R"({"path":"/home/user/Videos/lesson 01.mp4"})";
  for (auto _ : state) {
    PageCall call{"read_sidecar_text", JsonBody{body}, {}, {"main", "main"},
                  Responder([&answered](Answer&& answer) { answered += answer.text.size(); })};
    benchmark::DoNotOptimize(dispatch_command(registry, runtime, shell, states, std::move(call)));
  }
  benchmark::DoNotOptimize(answered);
}
BENCHMARK(BM_DispatchSmallSyncCommand);

void BM_AccessCheck(benchmark::State& state) {
  // The table is built once, before timing; value() throws if build_app_config gives no config,
  // which ends the bench before any iteration.
  const AccessTable table = build_app_config().value().access;
  const PageOrigin origin = classify_origin("app://localhost/index.html");
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.check("read_sidecar_text", "player-3", "player-3", origin));
  }
}
BENCHMARK(BM_AccessCheck);

void BM_ClassifyOriginAndCheckRemote(benchmark::State& state) {
  const AccessTable table = build_app_config().value().access;
  for (auto _ : state) {
    // Unlike BM_AccessCheck, the origin is classified inside the loop, so this timing adds URL
    // classification to the check.
    const PageOrigin origin = classify_origin("https://www.youtube.com/watch?v=abcdefghijk");
    benchmark::DoNotOptimize(
        table.check("youtube_study_event", "youtube-study", "youtube-study-player", origin));
  }
}
BENCHMARK(BM_ClassifyOriginAndCheckRemote);

}  // namespace

BENCHMARK_MAIN();
