#include "platform/descriptor_limit.h"

#include <sys/resource.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ardevo {
namespace {

rlimit descriptor_limit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  return limit;
}

// Sets the soft limit for the life of the object, then puts it back.
class SoftDescriptorLimit {
 public:
  explicit SoftDescriptorLimit(rlim_t soft) : saved_(descriptor_limit()) { set(soft); }
  ~SoftDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  SoftDescriptorLimit(const SoftDescriptorLimit&) = delete;
  SoftDescriptorLimit& operator=(const SoftDescriptorLimit&) = delete;

  static void set(rlim_t soft) {
    rlimit limit = descriptor_limit();
    limit.rlim_cur = soft;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  }

 private:
  rlimit saved_;
};

TEST(descriptor_limit, the_soft_limit_rises_up_to_the_hard_one_and_never_falls) {
  const rlim_t hard = descriptor_limit().rlim_max;
  const rlim_t low = 512;  // far above what this test program holds open
  ASSERT_GT(hard, low + 1) << "the hard limit leaves no room to raise the soft one";
  struct Case {
    std::string name;
    std::size_t wanted;
    rlim_t expected;
  };
  const std::vector<Case> cases = {
      {"below the soft limit: kept", low / 2, low},
      {"the soft limit itself", low, low},
      {"between the two: raised to it", low + 1, low + 1},
      {"the hard limit", hard, hard},
      {"beyond the hard limit: raised to the hard one", hard + 1, hard},
  };
  const SoftDescriptorLimit restore(low);
  for (const Case& c : cases) {
    SoftDescriptorLimit::set(low);
    EXPECT_EQ(raise_descriptor_limit(c.wanted), c.expected) << c.name;
    EXPECT_EQ(descriptor_limit().rlim_cur, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace ardevo
