// Sends page calls through dispatch_command and waits for their answers.
#pragma once

#include <chrono>
#include <future>
#include <optional>

#include "core/command_table.h"
#include "core/shared_states.h"
#include "core/task_runtime.h"
#include "fakes/recording_shell.h"

namespace ardevo::testing {

// Holds one of each piece dispatch_command needs, so a test can register handlers on registry and
// call commands by name; members are public so tests can inspect the shell and states directly.
class CallHarness {
 public:
  CommandRegistry registry;
  RecordingShell shell;
  SharedStates states;
  // Two task workers; command_table_test shows that blocking calls are not limited to this number.
  TaskRuntime runtime{2};

  // The answer, or none when the table did not hold the name.
  std::optional<Answer> call(std::string command, CallBody body, CallHeaders headers = {},
                             CallOrigin origin = {"main", "main"}) {
    // The promise is shared with the responder, so it stays alive on whichever side finishes last,
    // even when a worker answers after this call has given up.
    auto promise = std::make_shared<std::promise<Answer>>();
    auto answered = promise->get_future();
    PageCall page_call{std::move(command), std::move(body), std::move(headers), std::move(origin),
                       Responder([promise](Answer&& answer) { promise->set_value(std::move(answer)); })};
    // A false return means the table did not hold the name, and no answer will come, so the call
    // returns at once.
    if (!dispatch_command(registry, runtime, shell, states, std::move(page_call))) return std::nullopt;
    // Waits at most 10 s; a missing answer becomes an error answer instead of a hang.
    if (answered.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      return Answer::error("<no answer within 10 s>");
    }
    return answered.get();
  }

  // Shorthand for a JSON body with no headers, sent from the main window and webview.
  std::optional<Answer> call_json(std::string command, std::string json_text) {
    return call(std::move(command), JsonBody{std::move(json_text)});
  }
};

}  // namespace ardevo::testing
