/*
 * Raises the process's soft limit on open descriptors and remembers the soft limit found before
 * the first successful raise, so that child processes can be given that earlier limit back; one
 * mutex orders both calls.
 */
#include "platform/descriptor_limit.h"

#include <algorithm>
#include <limits>
#include <mutex>

namespace ardevo {
namespace {

std::mutex raise_lock;
std::optional<rlim_t> soft_limit_before_raise;  // guarded by raise_lock

}  // namespace

std::size_t raise_descriptor_limit(std::size_t wanted) {
  std::scoped_lock hold(raise_lock);
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  // Example: soft 1024, hard 4096 and wanted 8192 give a target of 4096 and record 1024; wanted
  // 512 changes nothing and answers 1024.
  const rlim_t target = std::min(static_cast<rlim_t>(wanted), limit.rlim_max);
  if (limit.rlim_cur < target) {
    rlimit raised = limit;
    raised.rlim_cur = target;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
      if (!soft_limit_before_raise) soft_limit_before_raise = limit.rlim_cur;
      limit = raised;
    }
  }
  return static_cast<std::size_t>(
      std::min<rlim_t>(limit.rlim_cur, std::numeric_limits<std::size_t>::max()));
}

std::optional<rlimit> descriptor_limit_for_children() {
  std::scoped_lock hold(raise_lock);
  if (!soft_limit_before_raise) return std::nullopt;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::nullopt;
  limit.rlim_cur = std::min(*soft_limit_before_raise, limit.rlim_max);
  return limit;
}

}  // namespace ardevo
