/*
 * Calls the upscale commands through the command registry as the pages do: check_upscale_support,
 * start_image_upscale, start_upscale and cancel_upscale. The fixture registers the commands with a
 * fixed upscaler URL, no digest and the GPU probe set to true. call() looks up a command, decodes
 * the JSON body against its spec and runs the handler with a context naming the calling web view
 * and a two-thread task runtime, so started jobs run in the background while the test polls the
 * shared job state.
 */
#include <thread>

#include "core/command_table.h"
#include "core/task_runtime.h"
#include "upscale/upscale.h"
#include "upscale_test_support.h"

namespace ardevo::testing {
namespace {

class UpscaleCommands : public UpscaleTest {
 protected:
  UpscaleCommands() {
    register_upscale_commands(registry_, {.upscaler = {"http://127.0.0.1:9/none.zip", ""}, .gpu_probe = true});
  }

  // An unknown name gives "Command not found" and decoding errors pass through unchanged; the
  // webview label fills both halves of the context's view pair.
  CommandResult call(std::string_view name, std::string body, std::string webview) {
    const auto* entry = registry_.find(name);
    if (!entry) return std::unexpected("Command not found");
    auto args = decode_args(*entry->spec, JsonBody{std::move(body)}, {}, registry_);
    if (!args) return std::unexpected(args.error());
    CommandContext context{shell_, states_, {webview, webview}, &runtime_};
    return entry->handler(*args, context);
  }

  // Polls busy every 20 ms for at most 30 s, then returns without failing, so a stuck job shows up
  // in the assertions that follow.
  void wait_until_idle() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (states_.upscale_job.busy.load() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  CommandRegistry registry_;
  TaskRuntime runtime_{2};
};

// start_image_upscale answers at once while the job runs; a start_upscale from "main" during it is
// refused as already running, every image progress event names "player-2" as the starting view,
// and no video progress events appear.
TEST_F(UpscaleCommands, a_started_job_answers_at_once_and_its_events_name_the_starting_view) {
  install_engine();
  make_fixture({"-f", "lavfi", "-i", "testsrc=size=16x16", "-frames:v", "1", file("in.png")});
  auto support = call("check_upscale_support", "{}", "main");
  ASSERT_TRUE(support);
  EXPECT_EQ(std::get<nlohmann::ordered_json>(*support).dump(), R"({"supported":true,"os":"linux","message":""})");

  const std::string body = nlohmann::json{{"input", file("in.png")}, {"output", file("out.png")},
                                          {"model", "x4plus"}, {"scale", 4}}.dump();
  ASSERT_TRUE(call("start_image_upscale", body, "player-2"));
  auto second = call("start_upscale", body, "main");
  wait_until_idle();
  EXPECT_EQ(second.error(), "Upscaling is already running");
  const auto events = progress(IMAGE_UPSCALE_PROGRESS_EVENT);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["phase"], "done");
  for (const auto& event : events) EXPECT_EQ(event["webview"], "player-2");
  EXPECT_TRUE(progress(UPSCALE_PROGRESS_EVENT).empty());
}

TEST_F(UpscaleCommands, a_refused_start_changes_nothing) {
  // A running transcription refuses the start and busy stays false; cancel_upscale still succeeds
  // with no job and leaves the cancel flag set.
  states_.transcript_job.running = true;
  const std::string body = nlohmann::json{{"input", "a.mp4"}, {"output", "b.mp4"},
                                          {"model", "animevideov3"}, {"scale", 2}}.dump();
  EXPECT_EQ(call("start_upscale", body, "main").error(),
            "You can't upscale while a transcription is running");
  EXPECT_FALSE(states_.upscale_job.busy.load());
  EXPECT_TRUE(call("cancel_upscale", "{}", "main"));
  EXPECT_TRUE(states_.upscale_job.cancel.load());
}

}  // namespace
}  // namespace ardevo::testing
