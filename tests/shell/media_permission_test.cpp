#include "shell/gtk/media_permission.h"

#include <gtest/gtest.h>

namespace ardevo::gtk {
namespace {

TEST(MediaPermission, OnlyOwnPagesGetTheMicrophoneAndNoPageGetsCameraOrScreen) {
  const MediaRequest microphone{.audio = true};
  const MediaRequest camera{.video = true};
  const MediaRequest both{.audio = true, .video = true};
  // The screen request also asks for audio, so audio alone does not earn a grant.
  const MediaRequest screen{.audio = true, .display = true};
  struct Case {
    const char* uri;
    MediaRequest request;
    bool granted;
  };
  const Case cases[] = {
      {"app://localhost/index.html", microphone, true},
      {"app://localhost/live-translate.html#x", microphone, true},
      {"app://localhost/index.html", camera, false},
      {"app://localhost/index.html", both, false},
      {"app://localhost/index.html", screen, false},
      {"app://localhost/index.html", MediaRequest{}, false},
      {"app://localhost.example/index.html", microphone, false},
      {"https://www.youtube.com/watch?v=x", microphone, false},
      {"http://127.0.0.1:40000/token/%2Ftmp%2Fa.html", microphone, false},
      {"blob:app://localhost/5d1c0b1e", microphone, false},
      {"about:blank", microphone, false},
      {"", microphone, false},
  };
  for (const Case& c : cases) EXPECT_EQ(may_capture_media(c.uri, c.request), c.granted) << c.uri;
}

}  // namespace
}  // namespace ardevo::gtk
