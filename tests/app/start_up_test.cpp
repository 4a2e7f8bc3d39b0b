#include <gtest/gtest.h>

#include "platform/process.h"

namespace ardevo {
namespace {

TEST(StartUp, AConfigurationThatCannotBeBuiltEndsWithCode101AndAReport) {
  SpawnOptions options;
  options.argv = {ARDEVO_BINARY};
  options.extra_env = {{"ARDEVO_TEST_FAIL_CONFIG", "1"}};
  auto run = run_process(options, {.timeout = std::chrono::seconds(20)});
  ASSERT_TRUE(run.has_value()) << run.error();
  EXPECT_EQ(run->status.code, 101);
  EXPECT_NE(run->err.find("configuration fault injected for testing"), std::string::npos) << run->err;
  EXPECT_NE(run->err.find("the generated configuration failed while it was being created"),
            std::string::npos)
      << run->err;
}

}  // namespace
}  // namespace ardevo
