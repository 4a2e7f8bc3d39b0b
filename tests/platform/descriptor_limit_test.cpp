#include "platform/descriptor_limit.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"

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

TEST(descriptor_limit, children_start_with_the_soft_limit_found_before_the_first_raise) {
  const rlim_t hard = descriptor_limit().rlim_max;
  const rlim_t low = 512;
  ASSERT_GT(hard, low) << "the hard limit leaves no room to raise the soft one";
  const auto child_limit = [] {
    auto child = run_process({.argv = {"sh", "-c", "ulimit -Sn"}});
    return child ? child->out : child.error();
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The limit found before the first raise is kept once per process: the
  // raise is made in a fresh copy of this program, which prints what its
  // children report (an ending line break included).
  EXPECT_EXIT(
      {
        SoftDescriptorLimit::set(low);
        const std::string before = child_limit();
        const std::size_t raised = raise_descriptor_limit(hard);
        std::fprintf(stderr, "before the raise: %s; raised to %zu; after it: %s", before.c_str(), raised,
                     child_limit().c_str());
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0),
      "before the raise: 512\n; raised to " + std::to_string(hard) + "; after it: 512\n");
}

}  // namespace
}  // namespace ardevo
