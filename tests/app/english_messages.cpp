// The app tests compare English messages: the language is fixed before the
// first message is made. A test of Japanese texts runs in a child process of
// its own and sets LANGUAGE there before its first message.
#include <stdlib.h>

namespace {

[[maybe_unused]] const bool english_messages = [] {
  setenv("LANGUAGE", "en", 1);
  return true;
}();

}  // namespace
