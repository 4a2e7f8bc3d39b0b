/*
 * Keeps at most one live cancel token: each begin replaces and cancels the previous one. Flags are
 * set outside the lock, while a shared_ptr keeps the token alive.
 */
#include "media_convert/playable_cancel.h"

#include <utility>

namespace ardevo {

std::shared_ptr<PlayableCancelToken> PlayableCancelSlot::begin_conversion() {
  auto token = std::make_shared<PlayableCancelToken>();
  std::shared_ptr<PlayableCancelToken> previous;
  {
    std::scoped_lock hold(lock_);
    previous = std::exchange(token_, token);
  }
  if (previous) previous->cancel = true;
  return token;
}

void PlayableCancelSlot::end_conversion(const std::shared_ptr<PlayableCancelToken>& token) {
  std::scoped_lock hold(lock_);
  // A conversion that was already replaced leaves the newer token in place.
  if (token_ == token) token_.reset();
}

void PlayableCancelSlot::cancel_current() {
  std::shared_ptr<PlayableCancelToken> current;
  {
    std::scoped_lock hold(lock_);
    current = std::move(token_);
    token_.reset();
  }
  if (current) current->cancel = true;
}

PlayableCancelSlot& playable_cancel_slot() {
  static PlayableCancelSlot slot;
  return slot;
}

}  // namespace ardevo
