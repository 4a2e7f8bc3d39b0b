/*
 * Turns a SchemeAnswer into a WebKit custom-scheme response. The body is moved into a heap string
 * whose bytes back a GBytes and a memory input stream without a copy. Status, content type and
 * headers are then set before the request is finished.
 */
#include "shell/gtk/scheme_response.h"

#include "shell/gtk/glib_handles.h"

namespace ardevo::gtk {

void finish_scheme_request(WebKitURISchemeRequest* request, SchemeAnswer&& answer) {
  const gsize size = answer.body.size();
  // The string stays alive until the GBytes free function deletes it, not when this call returns.
  auto* body = new std::string(std::move(answer.body));
  GBytesPtr bytes(g_bytes_new_with_free_func(body->data(), size,
                                             [](gpointer data) { delete static_cast<std::string*>(data); },
                                             body));
  auto stream = adopt_ref(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = adopt_ref(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
  // The header list replaces the response's headers: it carries the content
  // type itself.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", answer.content_type.c_str());
  for (const auto& [name, value] : answer.headers) {
    // Appending means an answer header named Content-Type adds a second value beside the one set
    // above.
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace ardevo::gtk
