// Who may use the microphone: only the application's own pages, and only
// for sound. Camera and screen capture are refused to every page.
#pragma once

#include <string_view>

#include <webkit2/webkit2.h>

namespace ardevo::gtk {

struct MediaRequest {
  bool audio = false;
  bool video = false;
  bool display = false;
};

// Whether a capture request of the page at `page_uri` is granted.
bool may_capture_media(std::string_view page_uri, const MediaRequest& request);

// Answers the microphone requests of `view` by `may_capture_media`.
void answer_media_permissions(WebKitWebView* view);

}  // namespace ardevo::gtk
