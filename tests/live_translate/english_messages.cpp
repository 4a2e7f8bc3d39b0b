// These tests compare English messages: the language is fixed before the
// first message is made.
#include <stdlib.h>

namespace {

[[maybe_unused]] const bool english_messages = [] {
  setenv("LANGUAGE", "en", 1);
  return true;
}();

}  // namespace
