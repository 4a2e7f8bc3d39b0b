/*
 * Answers every WebKit permission request of a view. Microphone-only capture requests and
 * device-information requests are allowed for app pages, and every other request, including any
 * other capture combination, is denied.
 */
#include "shell/gtk/media_permission.h"

#include "shell/gtk/navigation_policy.h"

namespace ardevo::gtk {
namespace {

// Every request gets an answer here; a request left unanswered would wait
// on a dialog that the application never shows.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  const char* uri = webkit_web_view_get_uri(view);
  const std::string_view page = uri ? uri : "";
  bool grant = false;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    // Audio with video, or any display capture, is denied even for app pages.
    grant = may_capture_media(
        page, MediaRequest{
                  .audio = webkit_user_media_permission_is_for_audio_device(media) != FALSE,
                  .video = webkit_user_media_permission_is_for_video_device(media) != FALSE,
                  .display = webkit_user_media_permission_is_for_display_device(media) != FALSE,
              });
  } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    // Device information is granted to app pages whatever devices it covers.
    grant = is_app_page_address(page);
  }
  if (grant) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  // Returning TRUE marks the request handled, so WebKit's default handling does not also run.
  return TRUE;
}

}  // namespace

bool may_capture_media(std::string_view page_uri, const MediaRequest& request) {
  return is_app_page_address(page_uri) && request.audio && !request.video && !request.display;
}

void answer_media_permissions(WebKitWebView* view) {
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
}

}  // namespace ardevo::gtk
