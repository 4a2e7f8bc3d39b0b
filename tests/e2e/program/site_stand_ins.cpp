#include "e2e/program/site_stand_ins.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace ardevo {
namespace {

// The sites' hosts and one outside them, for addresses the player refuses.
constexpr std::array<const char*, 5> kSiteHosts = {"www.youtube.com", "m.youtube.com", "music.youtube.com",
                                                    "www.google.com", "www.example.org"};

}  // namespace

void use_site_stand_ins(WebKitWebContext* context) {
  const char* proxy = std::getenv(SITE_PROXY_VARIABLE);
  const char* cert_file = std::getenv(SITE_CERT_VARIABLE);
  if (!proxy || !*proxy || !cert_file || !*cert_file) return;
  GError* error = nullptr;
  GTlsCertificate* certificate = g_tls_certificate_new_from_file(cert_file, &error);
  if (!certificate) {
    std::fprintf(stderr, "ardevo e2e: cannot read %s: %s\n", cert_file, error->message);
    g_error_free(error);
    return;
  }
  for (const char* host : kSiteHosts) webkit_web_context_allow_tls_certificate_for_host(context, certificate, host);
  g_object_unref(certificate);

  // Everything but the loopback servers of the application and the tests
  // goes through the proxy.
  const char* direct[] = {"127.0.0.1", "localhost", nullptr};
  WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy, direct);
  webkit_website_data_manager_set_network_proxy_settings(webkit_web_context_get_website_data_manager(context),
                                                         WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
  webkit_network_proxy_settings_free(settings);
}

}  // namespace ardevo
