#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "e2e/program/e2e_commands.h"
#include "e2e/program/test_config.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace ardevo {
namespace {

constexpr std::string_view kConfigFailedLine = "the generated configuration failed while it was being created";

RunOutput run_program(std::vector<std::string> argv,
                      std::vector<std::pair<std::string, std::string>> env) {
  SpawnOptions options;
  options.argv = std::move(argv);
  options.extra_env = std::move(env);
  auto run = run_process(options, {.timeout = std::chrono::seconds(20)});
  if (!run) ADD_FAILURE() << run.error();
  return run.value_or(RunOutput{});
}

// The configuration fault switch exists only in the test program.
TEST(StartUp, AConfigurationFailureEndsWithCode101AndTheReportThenTheFailedLine) {
  struct Case {
    const char* value;
    const char* report;
  };
  for (const Case& c : {Case{"1", "configuration fault injected for testing"},
                        Case{"throw", "configuration exception injected for testing"}}) {
    SCOPED_TRACE(c.value);
    const RunOutput run = run_program({ARDEVO_E2E_BINARY}, {{TEST_FAIL_CONFIG_VARIABLE, c.value}});
    EXPECT_EQ(run.status.code, 101) << run.status.describe() << "\n" << run.err;
    const auto report = run.err.find(c.report);
    EXPECT_NE(report, std::string::npos) << run.err;
    EXPECT_GT(run.err.find(kConfigFailedLine), report) << run.err;
  }
}

// A private instance folder and a display that does not exist: the shipped
// program gets as far as opening the display, and no further. The folder lies
// where the program's socket fits, or the program would take the shared
// folder in /tmp and hand the test's start to an instance of the user there.
class ShippedStart : public ::testing::Test {
 protected:
  testing::TempDir folder_{testing::short_temp_root()};
};

TEST_F(ShippedStart, TheShippedProgramIgnoresTheConfigurationFaultSwitch) {
  for (const char* value : {"1", "throw"}) {
    SCOPED_TRACE(value);
    const RunOutput run = run_program(
        {ARDEVO_BINARY},
        {{TEST_FAIL_CONFIG_VARIABLE, value}, {"XDG_RUNTIME_DIR", folder_.str()}, {"DISPLAY", ":65000"}});
    EXPECT_EQ(run.status.code, 101) << run.status.describe();
    EXPECT_NE(run.err.find("cannot open the X11 display"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("injected"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(kConfigFailedLine), std::string::npos) << run.err;
  }
}

// The command line that runs `binary` without XDG_RUNTIME_DIR in a mount
// namespace of its own whose /tmp is `tmp` (bubblewrap, which WebKitGTK itself
// needs): what the program makes in /tmp lands in `tmp`, and no instance of
// the user in the real /tmp can receive its start, however the instance got
// there. The binary alone is bound back at its own path, read-only, so that a
// build under /tmp is still reached while the rest of the real /tmp stays
// hidden.
std::vector<std::string> with_own_tmp(const std::filesystem::path& tmp, const char* binary) {
  return {"bwrap", "--dev-bind", "/", "/", "--bind", tmp.string(), "/tmp",
          "--ro-bind", binary, binary, "--unsetenv", "XDG_RUNTIME_DIR", "--", binary};
}

// Without a runtime folder and with a temporary folder that cannot be used,
// the instance folder is made in /tmp under the same checks, and the start
// goes on to the display.
TEST(StartUp, AnUnusableTemporaryFolderPutsTheShippedProgramsInstanceFolderInTmp) {
  namespace fs = std::filesystem;
  const std::string shared_name = std::string(APP_IDENTIFIER) + "-" + std::to_string(::getuid());
  const fs::perms open_to_others = fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec;
  for (const char* temp : {"/nonexistent-dir", "/etc/hostname", "relative/dir", ""}) {
    SCOPED_TRACE(std::string("TMPDIR=") + temp);
    const testing::TempDir tmp;
    const auto argv = with_own_tmp(tmp.path(), ARDEVO_BINARY);
    const RunOutput run = run_program(argv, {{"TMPDIR", temp}, {"DISPLAY", ":65000"}});
    EXPECT_EQ(run.status.code, 101) << run.status.describe() << "\n" << run.err;
    EXPECT_NE(run.err.find("cannot open the X11 display"), std::string::npos) << run.err;

    // That folder, once open to others, is refused.
    std::error_code error;
    fs::permissions(tmp / shared_name, open_to_others, fs::perm_options::add, error);
    if (error) {
      ADD_FAILURE() << "no instance folder in /tmp: " << error.message();
      continue;
    }
    const RunOutput refused = run_program(argv, {{"TMPDIR", temp}, {"DISPLAY", ":65000"}});
    EXPECT_EQ(refused.status.code, 101) << refused.status.describe() << "\n" << refused.err;
    EXPECT_NE(refused.err.find("unsafe instance folder /tmp/" + shared_name), std::string::npos)
        << refused.err;
  }
}

std::string file_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names of every test-only command and switch; a program that answers
// or reads one carries its name as text.
std::vector<std::string> test_only_names() {
  std::vector<std::string> names(e2e_command_names().begin(), e2e_command_names().end());
  names.emplace_back(TEST_FAIL_CONFIG_VARIABLE);
  names.emplace_back("ardevo e2e refused");
  return names;
}

TEST(StartUp, OnlyTheTestProgramCarriesTestOnlyCommandsAndSwitches) {
  const std::string shipped = file_bytes(ARDEVO_BINARY);
  const std::string for_tests = file_bytes(ARDEVO_E2E_BINARY);
  ASSERT_FALSE(shipped.empty());
  ASSERT_FALSE(for_tests.empty());
  for (const std::string& name : test_only_names()) {
    EXPECT_EQ(shipped.find(name), std::string::npos) << name << " is in the shipped program";
    EXPECT_NE(for_tests.find(name), std::string::npos) << name << " is missing from the test program";
  }
}

}  // namespace
}  // namespace ardevo
