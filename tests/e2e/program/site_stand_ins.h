// Points the web context at a local stand-in of the YouTube and Google sites,
// for the end-to-end tests only: requests to hosts other than loopback go
// through the proxy named by ARDEVO_E2E_SITE_PROXY, and the certificate in ARDEVO_E2E_SITE_CERT is
// accepted for those sites' hosts. Without both variables nothing changes.
#pragma once

#include <webkit2/webkit2.h>

namespace ardevo {

inline constexpr const char* SITE_PROXY_VARIABLE = "ARDEVO_E2E_SITE_PROXY";
inline constexpr const char* SITE_CERT_VARIABLE = "ARDEVO_E2E_SITE_CERT";

void use_site_stand_ins(WebKitWebContext* context);

}  // namespace ardevo
