// The process's limit on open descriptors.
#pragma once

#include <cstddef>

namespace ardevo {

// Raises the soft limit on open descriptors to `wanted`, never above the hard
// limit and never below where it stands, and answers the soft limit then in
// force (0 when it cannot be read).
std::size_t raise_descriptor_limit(std::size_t wanted);

}  // namespace ardevo
