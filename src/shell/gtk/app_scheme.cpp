#include "shell/gtk/app_scheme.h"

#include "shell/gtk/embedded_assets.h"
#include "shell/gtk/uri_text.h"

namespace ardevo::gtk {
namespace {

constexpr std::string_view ORIGIN = "app://localhost";

SchemeAnswer not_found() { return {404, "text/plain; charset=utf-8", "not found", {}}; }

}  // namespace

SchemeAnswer AppScheme::answer_for(std::string_view uri) const {
  if (!uri.starts_with(ORIGIN) || uri.size() == ORIGIN.size() || uri[ORIGIN.size()] != '/') {
    return not_found();
  }
  std::string_view encoded = uri.substr(ORIGIN.size());
  // Query and fragment are cut before decoding, so ".../index.html?v=2#top" looks up
  // "/index.html".
  encoded = encoded.substr(0, encoded.find_first_of("?#"));
  const auto path = percent_decode(encoded);
  if (!path) return not_found();
  const EmbeddedAsset* asset = find_embedded_asset(*path);
  if (!asset) return not_found();
  auto body = decompress_asset(*asset);
  // A failed decompression answers 500 with its error text as the body.
  if (!body) return {500, "text/plain; charset=utf-8", body.error(), {}};
  return {200,
          std::string(asset->content_type),
          std::move(*body),
          {{"Content-Security-Policy", policy_}, {"Cache-Control", "no-cache"}}};
}

void AppScheme::register_on(WebKitWebContext* context) {
  // `this` is passed as the callback's data with no destroy function, so the AppScheme must
  // outlive the context's use of the scheme.
  webkit_web_context_register_uri_scheme(
      context, "app",
      [](WebKitURISchemeRequest* request, gpointer data) {
        const auto* scheme = static_cast<const AppScheme*>(data);
        finish_scheme_request(request, scheme->answer_for(webkit_uri_scheme_request_get_uri(request)));
      },
      this, nullptr);
}

}  // namespace ardevo::gtk
