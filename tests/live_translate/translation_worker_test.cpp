/*
 * Runs run_translation_worker on its own thread, fed through a channel of TranslateJob. A gated
 * fake translator lets each test choose when a request may answer. The tests then check the order
 * of translator calls and the segment events the recording shell received. WorkerRun owns the
 * sender, the thread, the shell and the translator. finish opens the gate before closing the
 * queue, so a call that is still held cannot block the join. The cases show how finals, interims,
 * failures, the context window and easy_pass are handled.
 */
#include "live_translate/translation_worker.h"

#include <condition_variable>
#include <thread>

#include <gtest/gtest.h>

#include "fakes/recording_shell.h"

namespace ardevo::live {
namespace {

using namespace std::chrono_literals;

// A translator that answers "<text>-ja" (or fails for texts starting with
// "fail") only when the test lets the next call through, and records calls.
class GatedTranslator {
 public:
  struct Call {
    std::string text;
    ContextPairs context;
    bool easy_pass;
  };

  // Each call records itself and wakes waiters before it blocks. It then waits until the gate is
  // open or a pass is left, and uses up one pass if any remain. Texts starting with "fail" come
  // back as the error "server down"; every other text comes back with "-ja" added. The backend's
  // second member is nullptr.
  TranslationBackend backend() {
    return {[this](const std::string& text, const ContextPairs& context,
                   bool easy_pass) -> std::expected<std::string, std::string> {
              std::unique_lock guard(lock_);
              calls_.push_back({text, context, easy_pass});
              changed_.notify_all();
              // Because the call is recorded before it waits, wait_calls can see a request that
              // has begun but has not yet answered.
              changed_.wait(guard, [&] { return open_ || passes_ > 0; });
              if (passes_ > 0) --passes_;
              if (text.starts_with("fail")) return std::unexpected("server down");
              return text + "-ja";
            },
            nullptr};
  }

  // Waits until `count` calls have begun.
  bool wait_calls(std::size_t count) {
    std::unique_lock guard(lock_);
    // Gives up after 5 s and returns false, so a worker that never makes the call fails the test's
    // ASSERT instead of hanging it.
    return changed_.wait_for(guard, 5s, [&] { return calls_.size() >= count; });
  }
  void pass_one() {
    std::scoped_lock guard(lock_);
    ++passes_;
    changed_.notify_all();
  }
  void open() {
    std::scoped_lock guard(lock_);
    open_ = true;
    changed_.notify_all();
  }
  std::vector<Call> calls() {
    std::scoped_lock guard(lock_);
    return calls_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Call> calls_;
  // Each pass lets one call answer. Passes given before a call arrives are kept and counted.
  int passes_ = 0;
  // Once set, this releases every held call and every later one.
  bool open_ = false;
};

struct WorkerRun {
  WorkerRun() {
    auto [in, out] = make_channel<TranslateJob>();
    sender = std::move(in);
    // The receiver is moved into the lambda, so the worker thread owns the receiving end. The
    // thread reaches shell and translator through this, so a WorkerRun must stay where it was
    // built.
    thread = std::thread([this, receiver = std::move(out)]() mutable {
      run_translation_worker(shell, translator.backend(), std::move(receiver));
    });
  }
  ~WorkerRun() {
    // Also runs when a failed ASSERT leaves the test early. A joinable std::thread destroyed
    // without a join would terminate the process.
    if (thread.joinable()) finish();
  }
  void final_line(std::uint64_t id, std::string text) { sender.send({JobKind::final_line, id, std::move(text)}); }
  void interim(std::uint64_t id, std::string text) { sender.send({JobKind::interim, id, std::move(text)}); }
  // Closes the queue, lets every call through and waits for the worker's end.
  void finish() {
    // Must come before the join: a call the worker is blocked in would otherwise never return.
    translator.open();
    sender.reset();
    thread.join();
  }
  std::vector<std::string> call_texts() {
    std::vector<std::string> out;
    for (const auto& call : translator.calls()) out.push_back(call.text);
    return out;
  }
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (const auto& event : shell.events_named(LIVE_SEGMENT_EVENT)) out.push_back(event.payload.dump());
    return out;
  }

  ardevo::testing::RecordingShell shell;
  GatedTranslator translator;
  SegmentSender sender;
  std::thread thread;
};

std::string event(std::uint64_t id, const std::string& translation, bool is_final, bool failed = false) {
  // Builds the payload with live_segment_json and dumps it, the same way the shell's recorded
  // payloads are dumped, so the strings can be compared as text. The two nullopt fields are left
  // empty.
  return nlohmann::json(live_segment_json({id, std::nullopt, std::nullopt, translation, is_final, failed})).dump();
}

// Interim "one" is held while finals 2, 1 and 3 queue up. The interim's result produces no event.
// The finals are translated in arrival order, even though id 1 comes after id 2.
TEST(translation_worker, finals_that_arrive_during_an_interim_go_in_order_and_hide_its_line) {
  WorkerRun run;
  run.interim(1, "one");
  ASSERT_TRUE(run.translator.wait_calls(1));
  run.final_line(2, "two");
  run.final_line(1, "one.");
  run.final_line(3, "three");
  std::this_thread::sleep_for(50ms);  // the jobs wait in the queue
  run.finish();
  EXPECT_EQ(run.call_texts(), (std::vector<std::string>{"one", "two", "one.", "three"}));
  EXPECT_EQ(run.events(), (std::vector<std::string>{event(2, "two-ja", true), event(1, "one.-ja", true),
                                                    event(3, "three-ja", true)}));
}

// With "first" held, interims 2 "a", "a b", "a b c" are each replaced by the next. Interim 3 then
// replaces them all, and final 3 "x y" replaces interim 3. The late interim 3 adds nothing. The
// second run shows the newest waiting interim, "a b", is translated and sent with is_final false.
TEST(translation_worker, only_the_newest_interim_waits_and_a_final_replaces_its_interim) {
  WorkerRun run;
  run.final_line(1, "first");
  ASSERT_TRUE(run.translator.wait_calls(1));
  run.interim(2, "a");
  run.interim(2, "a b");
  run.interim(2, "a b c");
  run.interim(3, "x");
  run.final_line(3, "x y");
  run.interim(3, "x y late");  // its final already waits
  std::this_thread::sleep_for(50ms);
  run.finish();
  EXPECT_EQ(run.call_texts(), (std::vector<std::string>{"first", "x y"}));

  WorkerRun second;
  second.final_line(1, "first");
  ASSERT_TRUE(second.translator.wait_calls(1));
  second.interim(2, "a");
  second.interim(2, "a b");
  std::this_thread::sleep_for(50ms);
  second.finish();
  EXPECT_EQ(second.call_texts(), (std::vector<std::string>{"first", "a b"}));
  EXPECT_EQ(second.events().back(), event(2, "a b-ja", false));
}

// With the gate open, the failed interim sends no event. The failed final sends an empty
// translation with failed set. The empty final translates to "-ja" and is not marked failed.
TEST(translation_worker, failed_final_is_marked_and_failed_interim_is_silent) {
  WorkerRun run;
  run.translator.open();
  run.interim(1, "fail soon");
  ASSERT_TRUE(run.translator.wait_calls(1));
  run.final_line(2, "fail now");
  run.final_line(3, "");
  run.finish();
  // An empty line that translates to "" stays apart from a failed one.
  EXPECT_EQ(run.events(), (std::vector<std::string>{event(2, "", true, true), event(3, "-ja", true)}));
}

// Call 3 (text s4) sees s1 and s2 but not the failed third line. Call 5 (the s6 interim) sees the
// last three successes, s2, s4 and s5, with s1 pushed out. Only the interim has easy_pass false.
TEST(translation_worker, context_keeps_three_successful_finals_and_easy_pass_is_for_finals) {
  WorkerRun run;
  run.translator.open();
  for (std::uint64_t id = 1; id <= 5; ++id) {
    run.final_line(id, id == 3 ? "fail" : "s" + std::to_string(id));
    ASSERT_TRUE(run.translator.wait_calls(id));
  }
  run.interim(6, "s6");
  ASSERT_TRUE(run.translator.wait_calls(6));
  run.finish();
  auto calls = run.translator.calls();
  ASSERT_EQ(calls.size(), 6U);
  EXPECT_EQ(calls[0].context, ContextPairs{});
  EXPECT_EQ(calls[3].context, (ContextPairs{{"s1", "s1-ja"}, {"s2", "s2-ja"}}));
  EXPECT_EQ(calls[5].context, (ContextPairs{{"s2", "s2-ja"}, {"s4", "s4-ja"}, {"s5", "s5-ja"}}));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(calls[i].easy_pass) << i;
  EXPECT_FALSE(calls[5].easy_pass);
}

TEST(translation_worker, a_hundred_finals_behind_a_slow_server_are_all_translated_in_order) {
  WorkerRun run;
  run.final_line(1, "line 1");
  ASSERT_TRUE(run.translator.wait_calls(1));
  // The server holds every request until the test lets it answer; meanwhile
  // the lines keep coming, half of them while earlier ones are answered.
  const std::uint64_t last = 100;
  for (std::uint64_t id = 2; id <= last / 2; ++id) run.final_line(id, "line " + std::to_string(id));
  for (std::uint64_t id = last / 2 + 1; id <= last; ++id) {
    // These 50 passes are enough for calls 1 to 50. They are kept until the calls arrive.
    run.translator.pass_one();
    run.final_line(id, "line " + std::to_string(id));
  }
  for (std::uint64_t answered = last / 2; answered < last; ++answered) {
    // Waiting for call answered + 1 before each pass keeps the total at exactly one pass per call,
    // 100 in all, before finish opens the gate.
    ASSERT_TRUE(run.translator.wait_calls(answered + 1)) << answered;
    run.translator.pass_one();
  }
  run.finish();
  std::vector<std::string> expected_calls;
  std::vector<std::string> expected_events;
  for (std::uint64_t id = 1; id <= last; ++id) {
    expected_calls.push_back("line " + std::to_string(id));
    expected_events.push_back(event(id, "line " + std::to_string(id) + "-ja", true));
  }
  EXPECT_EQ(run.call_texts(), expected_calls);
  EXPECT_EQ(run.events(), expected_events);
}

}  // namespace
}  // namespace ardevo::live
