#include "shell/gtk/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <gio/gio.h>
#include <thread>

namespace ardevo::gtk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view IDENTIFIER = "com.example.ardevo-test";

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("ardevo-instance-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::permissions(folder_, fs::perms::owner_all);
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old;
    ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
    fs::remove_all(folder_);
  }

  fs::path socket_path() const { return folder_ / (std::string(IDENTIFIER) + ".sock"); }

  // Runs the main context until `done` or two seconds have passed.
  template <typename Done>
  void iterate_until(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::sleep_for(1ms);
    }
  }

  // Claims from another thread while this one runs the listener's loop.
  std::expected<InstanceClaim, std::string> claim_beside(const std::vector<std::string>& args,
                                                         const std::string& cwd) {
    auto claim = std::async(std::launch::async, [&] {
      return claim_single_instance(IDENTIFIER, args, cwd);
    });
    iterate_until([&] { return claim.wait_for(0s) == std::future_status::ready; });
    return claim.get();
  }

  fs::path folder_;
  std::optional<std::string> saved_;
};

TEST_F(SingleInstanceTest, ASecondStartHandsItsArgumentsAndFolderToTheFirst) {
  auto first = claim_single_instance(IDENTIFIER, {"ardevo"}, "/");
  ASSERT_TRUE(first) << first.error();
  auto& listener = std::get<std::unique_ptr<InstanceListener>>(*first);
  std::vector<SecondStart> received;
  listener->set_handler([&](SecondStart&& start) { received.push_back(std::move(start)); });

  auto second = claim_beside({"/usr/bin/ardevo", "/media/a \xFF.mp4"}, "/home/me");
  ASSERT_TRUE(second) << second.error();
  EXPECT_TRUE(std::holds_alternative<HandedOver>(*second));
  iterate_until([&] { return !received.empty(); });
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].args,
            (std::vector<std::string>{"/usr/bin/ardevo", "/media/a \xEF\xBF\xBD.mp4"}));
  EXPECT_EQ(received[0].working_directory, "/home/me");
}

TEST_F(SingleInstanceTest, SecondStartsBeforeTheHandlerIsSetWaitForIt) {
  auto first = claim_single_instance(IDENTIFIER, {"ardevo"}, "/");
  ASSERT_TRUE(first);
  auto& listener = std::get<std::unique_ptr<InstanceListener>>(*first);
  auto second = claim_beside({"ardevo", "x.mp4"}, "/w");
  ASSERT_TRUE(second);
  std::vector<SecondStart> received;
  listener->set_handler([&](SecondStart&& start) { received.push_back(std::move(start)); });
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].args.back(), "x.mp4");
}

TEST_F(SingleInstanceTest, ASocketLeftByAKilledInstanceIsReplaced) {
  {
    // What a killed instance leaves: a bound socket file nobody listens on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket_path().c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
  }
  auto first = claim_single_instance(IDENTIFIER, {"ardevo"}, "/");
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<InstanceListener>>(*first));
  std::get<std::unique_ptr<InstanceListener>>(*first)->set_handler([](SecondStart&&) {});
  auto second = claim_beside({"ardevo"}, "/");
  ASSERT_TRUE(second);
  EXPECT_TRUE(std::holds_alternative<HandedOver>(*second));
}

TEST_F(SingleInstanceTest, TheSocketIsRemovedWhenTheInstanceEnds) {
  {
    auto first = claim_single_instance(IDENTIFIER, {"ardevo"}, "/");
    ASSERT_TRUE(first);
    struct stat info {};
    ASSERT_EQ(::stat(socket_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  EXPECT_FALSE(fs::exists(socket_path()));
}

TEST_F(SingleInstanceTest, WithoutARuntimeFolderAPrivateFolderIsUsed) {
  ::unsetenv("XDG_RUNTIME_DIR");
  const std::string identifier = "com.example.ardevo-test-" + std::to_string(::getpid());
  const fs::path expected =
      fs::temp_directory_path() / (identifier + "-" + std::to_string(::getuid()));
  fs::remove_all(expected);
  const auto folder = instance_folder(identifier);
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, expected);
  struct stat info {};
  ASSERT_EQ(::stat(folder->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A folder others can enter is not trusted.
  fs::permissions(expected, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  EXPECT_FALSE(instance_folder(identifier));
  fs::remove_all(expected);
}

}  // namespace
}  // namespace ardevo::gtk
