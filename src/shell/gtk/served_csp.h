// The content security policy as the app scheme serves it: the configured
// policy with the loopback asset server's origin admitted where pages load
// local media, images and asset URLs from.
#pragma once

#include <string>
#include <string_view>

namespace ardevo::gtk {

// Appends `origin` to the img-src, media-src and connect-src directives of
// `policy`; every other directive and source stays as written.
std::string policy_with_asset_origin(std::string_view policy, std::string_view origin);

}  // namespace ardevo::gtk
