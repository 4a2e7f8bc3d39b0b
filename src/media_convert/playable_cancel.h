// The one running playable-media conversion and its cancel flag: a new
// conversion cancels the previous one, and the cancel command stops it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace ardevo {

struct PlayableCancelToken {
  std::atomic<bool> cancel{false};
};

class PlayableCancelSlot {
 public:
  // Puts a new token in the slot and cancels the one it replaces.
  std::shared_ptr<PlayableCancelToken> begin_conversion();
  // Empties the slot when it still holds `token`.
  void end_conversion(const std::shared_ptr<PlayableCancelToken>& token);
  // Takes the token out of the slot and sets its flag; nothing when empty.
  void cancel_current();

 private:
  std::mutex lock_;
  std::shared_ptr<PlayableCancelToken> token_;
};

// The process-wide slot.
PlayableCancelSlot& playable_cancel_slot();

// Holds a conversion's place in a slot for as long as it runs.
class PlayableConversionTicket {
 public:
  explicit PlayableConversionTicket(PlayableCancelSlot& slot)
      : slot_(slot), token_(slot.begin_conversion()) {}
  ~PlayableConversionTicket() { slot_.end_conversion(token_); }
  PlayableConversionTicket(const PlayableConversionTicket&) = delete;
  PlayableConversionTicket& operator=(const PlayableConversionTicket&) = delete;

  const std::atomic<bool>& cancel_flag() const { return token_->cancel; }

 private:
  PlayableCancelSlot& slot_;
  std::shared_ptr<PlayableCancelToken> token_;
};

}  // namespace ardevo
