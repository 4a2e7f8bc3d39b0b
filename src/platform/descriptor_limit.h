// The process's limit on open descriptors.
#pragma once

#include <sys/resource.h>

#include <cstddef>
#include <optional>

namespace ardevo {

// Raises the soft limit on open descriptors to `wanted`, never above the hard
// limit and never below where it stands, and answers the soft limit then in
// force (0 when it cannot be read).
std::size_t raise_descriptor_limit(std::size_t wanted);

// The limit a child process starts with: the soft limit found before the
// first raise (kept under the hard limit now in force), so that a child using
// select() is not handed more descriptors than its sets can hold. None while
// the limit has not been raised, when a child keeps what it inherits.
std::optional<rlimit> descriptor_limit_for_children();

}  // namespace ardevo
