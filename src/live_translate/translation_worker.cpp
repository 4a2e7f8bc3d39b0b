/*
 * Runs a live session's translation loop over jobs from a segment receiver. Final lines queue in
 * arrival order and are translated with the easy pass and the recent context pairs. Of the interim
 * lines, only the newest is kept, and it is translated only when no final waits. Each answer is
 * emitted as a live segment under its line id. A failed final emits an empty segment marked as
 * failed. An interim answer is dropped when a final for the same id arrived during its request.
 * make_chat_backend builds the translate and remember functions over one shared chat client.
 */
#include "live_translate/translation_worker.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>


namespace ardevo::live {
namespace {

struct Line {
  std::uint64_t id;
  std::string text;
};

// Finals wait in arrival order without a bound: every cut line gets its
// translation, however far a slow server falls behind. Of the interims only
// the newest waits.
class WorkerQueue {
 public:
  explicit WorkerQueue(SegmentReceiver& receiver) : receiver_(receiver) {}

  // A final drops a waiting interim with the same id. An interim whose id already waits as a final
  // is ignored. Any other interim replaces the older one.
  void file(TranslateJob job) {
    if (job.kind == JobKind::final_line) {
      if (interim_ && interim_->id == job.id) interim_.reset();
      finals_.push_back({job.id, std::move(job.text)});
      return;
    }
    if (holds_final(job.id)) return;
    interim_ = Line{job.id, std::move(job.text)};
  }

  // Drains every job already waiting without blocking.
  void file_waiting() {
    while (auto job = receiver_.try_take()) file(std::move(*job));
  }

  bool holds_final(std::uint64_t id) const {
    return std::any_of(finals_.begin(), finals_.end(), [&](const Line& line) { return line.id == id; });
  }

  bool empty() const { return finals_.empty() && !interim_; }

  std::deque<Line> finals_;
  std::optional<Line> interim_;

 private:
  SegmentReceiver& receiver_;
};

}  // namespace

// pop_front drops the oldest pair, keeping at most CONTEXT_PAIRS_KEPT.
void remember_pair_as_given(ContextPairs& context, const std::string& source, const std::string& translation) {
  if (translation.empty()) return;
  context.push_back({source, translation});
  while (context.size() > CONTEXT_PAIRS_KEPT) context.pop_front();
}

std::expected<TranslationBackend, std::string> make_chat_backend(TranslateOptions options,
                                                                std::chrono::milliseconds request_limit,
                                                                std::string url) {
  auto made = ChatClient::make(request_limit, std::move(url));
  if (!made) return std::unexpected(std::move(made.error()));
  // The backend is copied into the worker; the client is shared, not doubled.
  auto client = std::make_shared<ChatClient>(std::move(*made));
  auto shared_options = std::make_shared<const TranslateOptions>(std::move(options));
  TranslationBackend backend;
  // Each call copies the deque's pairs into the chat request's pair type.
  backend.translate = [client, shared_options](const std::string& text, const ContextPairs& context,
                                               bool easy_pass) -> std::expected<std::string, std::string> {
    std::vector<ardevo::ContextPair> pairs;
    pairs.reserve(context.size());
    for (const auto& pair : context) pairs.emplace_back(pair.source, pair.translation);
    auto translated = translate_one_text(*client, text, pairs, *shared_options, easy_pass);
    if (!translated) return std::unexpected(std::move(translated.error()));
    return std::move(translated->output);
  };
  backend.remember = [](ContextPairs& context, const std::string& source, const std::string& translation) {
    // The source is normalised the same way remember_translation_pair normalises it for batch
    // translation.
    remember_pair_as_given(context, normalize_translation_text(source), translation);
  };
  return backend;
}

void run_translation_worker(Shell& shell, TranslationBackend backend, SegmentReceiver receiver) {
  // Without a translate function the worker returns at once, and it falls back to
  // remember_pair_as_given when no remember function is set.
  if (!backend.translate) return;
  if (!backend.remember) backend.remember = remember_pair_as_given;
  WorkerQueue queue(receiver);
  ContextPairs context;
  while (true) {
    // The loop blocks only when nothing waits, so a closed receiver ends it only after every filed
    // job is done.
    if (queue.empty()) {
      auto job = receiver.take();
      if (!job) return;
      queue.file(std::move(*job));
    }
    queue.file_waiting();
    if (!queue.finals_.empty()) {
      Line line = std::move(queue.finals_.front());
      queue.finals_.pop_front();
      // Finals take priority, and the context changes only on a successful answer.
      auto answer = backend.translate(line.text, context, true);
      if (answer) {
        emit_live_segment(shell, {line.id, std::nullopt, std::nullopt, *answer, true, false});
        backend.remember(context, line.text, *answer);
      } else {
        std::cerr << "[live-translate] translation failed: " << answer.error() << "\n";
        // The failed segment carries empty text and differs from a success only in its last flag.
        emit_live_segment(shell, {line.id, std::nullopt, std::nullopt, std::string(), true, true});
      }
      continue;
    }
    if (!queue.interim_) continue;
    Line line = std::move(*queue.interim_);
    queue.interim_.reset();
    // Interims use no easy pass and never change the context.
    auto answer = backend.translate(line.text, context, false);
    // Jobs that arrived during the request are filed first, so a final with the same id discards
    // this answer.
    queue.file_waiting();
    if (!answer || queue.holds_final(line.id)) continue;
    emit_live_segment(shell, {line.id, std::nullopt, std::nullopt, *answer, false, false});
  }
}

}  // namespace ardevo::live
