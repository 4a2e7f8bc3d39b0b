/*
 * Exercises the single-instance claim on real sockets and folders. The first claim_single_instance
 * for an identifier yields an InstanceListener on a Unix socket in the folder instance_folder
 * picks. A later claim hands its arguments and working folder over that socket and yields
 * HandedOver. The listener works through the default GLib main context, so tests iterate that
 * context here while the competing claim runs on another thread. The fixture points
 * XDG_RUNTIME_DIR at a fresh 0700 folder for each process.
 */
#include "shell/gtk/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <gio/gio.h>
#include <thread>

#include "support/temp_dir.h"

namespace ardevo::gtk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view IDENTIFIER = "com.example.ardevo-test";

using ardevo::testing::ScopedEnv;
using ardevo::testing::short_temp_root;

// A real folder of this user that no one else may enter.
void expect_private_folder(const fs::path& folder) {
  struct stat info {};
  // lstat does not follow a symlink, so a link to a folder fails S_ISDIR; the 07777 mask keeps the
  // setuid, setgid and sticky bits, so any of them also fails the 0700 check.
  ASSERT_EQ(::lstat(folder.c_str(), &info), 0) << folder;
  EXPECT_TRUE(S_ISDIR(info.st_mode)) << folder;
  EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
  EXPECT_EQ(info.st_uid, ::getuid()) << folder;
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Removing first clears whatever an earlier process with the same pid left behind; owner_all
    // then gives the 0700 mode the claim requires of a runtime folder.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::permissions(folder_, fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path socket_path() const { return folder_ / (std::string(IDENTIFIER) + ".sock"); }
  fs::path lock_path(std::string_view kind) const {
    return folder_ / (std::string(IDENTIFIER) + "." + std::string(kind));
  }

  // Built by hand for the tests that talk to the socket directly instead of through a claim.
  sockaddr_un socket_address() const {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket_path().c_str());
    return address;
  }

  // Runs the main context until the peer closes `fd` or `limit` passes;
  // whether it closed.
  bool closed_by_peer(int fd, std::chrono::milliseconds limit) {
    bool closed = false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!closed && std::chrono::steady_clock::now() < deadline) {
      // One non-blocking pass lets the listener accept, read or close before the descriptor is
      // polled for up to 1 ms.
      g_main_context_iteration(nullptr, FALSE);
      pollfd wait{fd, POLLIN, 0};
      char byte;
      // recv returning 0 means an orderly close; a byte of data returns 1 and the loop goes on
      // waiting.
      if (::poll(&wait, 1, 1) > 0) closed = ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
    }
    return closed;
  }

  // Runs the main context until `done` or two seconds have passed.
  template <typename Done>
  void iterate_until(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    // done is checked before every pass, and the 1 ms sleep keeps the loop from spinning; on
    // timeout it just returns and the caller's assertions report the failure.
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::sleep_for(1ms);
    }
  }

  // Claims from another thread while this one runs the listener's loop.
  std::expected<InstanceClaim, std::string> claim_beside(const std::vector<std::string>& args,
                                                         const std::string& cwd) {
    // The lambda holds args and cwd by reference, which stay valid because claim.get() runs before
    // this function returns.
    auto claim = std::async(std::launch::async, [&] {
      return claim_single_instance(IDENTIFIER, args, cwd);
    });
    // Without these iterations the listener on this thread would never answer and the claim on the
    // other thread would wait.
    iterate_until([&] { return claim.wait_for(0s) == std::future_status::ready; });
    return claim.get();
  }

  // This member must stay declared before runtime_, which reads it while being initialised.
  const fs::path folder_ = short_temp_root() / ("ardevo-instance-" + std::to_string(::getpid()));
  // The folders the tests expect are made under a temporary folder of a
  // known, short length.
  ScopedEnv temp_{"TMPDIR", short_temp_root().string()};
  // Makes the fixture's folder the instance folder, so IDENTIFIER's socket is socket_path().
  ScopedEnv runtime_{"XDG_RUNTIME_DIR", folder_.string()};
};

TEST_F(SingleInstanceTest, ASecondStartHandsItsArgumentsAndFolderToTheFirst) {
  auto first = claim_single_instance(IDENTIFIER, {"ardevo"}, "/");
  ASSERT_TRUE(first) << first.error();
  // std::get throws if this claim handed over instead, which would mean another instance was
  // already listening.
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
  // No main-context iteration comes between set_handler and this check, so the queued start must
  // be delivered inside set_handler itself.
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
    // bind creates the socket file, and closing without listen leaves it unconnectable.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
  }
  auto first = claim_single_instance(IDENTIFIER, {"ardevo"}, "/");
  ASSERT_TRUE(first) << first.error();
  // The claim must take the stale file's place and become the listener, not report a running
  // instance.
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
    // The socket is readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  // Destroying the claim at the end of the block removes the socket file.
  EXPECT_FALSE(fs::exists(socket_path()));
}

TEST_F(SingleInstanceTest, WithoutARuntimeFolderAPrivateFolderIsUsed) {
  ::unsetenv("XDG_RUNTIME_DIR");
  // The pid in the identifier keeps this folder apart from other test processes and from
  // IDENTIFIER's files.
  const std::string identifier = "com.example.ardevo-test-" + std::to_string(::getpid());
  // temp_directory_path reads TMPDIR, which the fixture set to short_temp_root.
  const fs::path expected =
      fs::temp_directory_path() / (identifier + "-" + std::to_string(::getuid()));
  fs::remove_all(expected);
  const auto folder = instance_folder(identifier);
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, expected);
  expect_private_folder(*folder);

  // A folder others can enter is not trusted.
  fs::permissions(expected, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  // Adding only read and search bits for group and others is enough to be refused.
  EXPECT_FALSE(instance_folder(identifier));
  fs::remove_all(expected);
}

TEST_F(SingleInstanceTest, AnUnusableTemporaryFolderPutsThePrivateFolderInTmp) {
  const std::string identifier = "com.example.ardevo-test-" + std::to_string(::getpid());
  const fs::path expected = fs::path("/tmp") / (identifier + "-" + std::to_string(::getuid()));
  ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  // Missing, a file, relative (to no folder, and to one that exists) and empty.
  for (const char* temp : {"/nonexistent-dir", "/etc/hostname", "relative/dir", ".", ""}) {
    SCOPED_TRACE(std::string("TMPDIR=") + temp);
    ScopedEnv temp_env("TMPDIR", temp);
    fs::remove_all(expected);
    const auto folder = instance_folder(identifier);
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, expected);
    expect_private_folder(expected);

    // The same checks hold there.
    fs::permissions(expected, fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    const auto refused = instance_folder(identifier);
    ASSERT_FALSE(refused) << *refused;
    // The refusal names the folder, so the exact message is part of what callers see.
    EXPECT_EQ(refused.error(), "unsafe instance folder " + expected.string());
  }
  fs::remove_all(expected);
}

TEST_F(SingleInstanceTest, ARuntimeFolderOthersMayWriteToOrThatIsNotOursIsNotUsed) {
  const std::string identifier = "com.example.ardevo-test-" + std::to_string(::getpid());
  const fs::path fallback =
      fs::temp_directory_path() / (identifier + "-" + std::to_string(::getuid()));
  // value_or("") turns a refusal into an empty path, so a mismatch shows the refusal instead of
  // aborting.
  EXPECT_EQ(instance_folder(identifier).value_or(""), folder_);

  // With the runtime folder open to everyone, the claim passes it over for the private fallback
  // folder.
  fs::permissions(folder_, fs::perms::all);  // shared, like /tmp
  EXPECT_EQ(instance_folder(identifier).value_or(""), fallback);
  fs::permissions(folder_, fs::perms::owner_all);

  const fs::path link = folder_.string() + "-link";
  fs::create_directory_symlink(folder_, link);
  ::setenv("XDG_RUNTIME_DIR", link.c_str(), 1);
  // A symlink to a good runtime folder is passed over too, as lstat-style checks see the link
  // itself.
  EXPECT_EQ(instance_folder(identifier).value_or(""), fallback);
  fs::remove(link);

  // Only root can give the folder to another user; other runs skip this case.
  if (::getuid() == 0) {
    // 65534 is the nobody user that as_another_user also switches to.
    ASSERT_EQ(::chown(folder_.c_str(), 65534, 65534), 0);
    ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    EXPECT_EQ(instance_folder(identifier).value_or(""), fallback);
  }
  fs::remove_all(fallback);
}

// A Unix socket address has a small fixed-size sun_path, so a socket under a long runtime or
// temporary folder could not be bound. Both cases must land in the same short folder under /tmp,
// and a second start must find the socket there.
TEST_F(SingleInstanceTest, UnderLongFoldersTheSocketGoesToAShortPrivateFolderAndSecondStartsFindIt) {
  const std::string identifier = "com.example.ardevo-test-" + std::to_string(::getpid());
  const fs::path short_folder = fs::path("/tmp") / (identifier + "-" + std::to_string(::getuid()));
  // 80 characters, as a container's or a test runner's temporary folder may be.
  std::string long_name = folder_.string() + "/a-temporary-folder-";
  // resize pads with x, or cuts, to exactly 80 characters, which the next check confirms.
  long_name.resize(80, 'x');
  const fs::path long_folder = long_name;
  fs::create_directories(long_folder);
  fs::permissions(long_folder, fs::perms::owner_all);
  ASSERT_EQ(long_folder.native().size(), 80u);
  fs::remove_all(short_folder);

  struct Case {
    const char* name;
    std::optional<std::string> runtime;  // none: XDG_RUNTIME_DIR unset
  };
  for (const Case& c : {Case{"no runtime folder, a long temporary folder", std::nullopt},
                        Case{"a long runtime folder", long_folder.string()}}) {
    SCOPED_TRACE(c.name);
    ScopedEnv temp("TMPDIR", long_folder.string());
    ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
    const auto folder = instance_folder(identifier);
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, short_folder);
    expect_private_folder(*folder);

    auto first = claim_single_instance(identifier, {"ardevo"}, "/");
    ASSERT_TRUE(first) << first.error();
    auto& listener = std::get<std::unique_ptr<InstanceListener>>(*first);
    std::vector<SecondStart> received;
    listener->set_handler([&](SecondStart&& start) { received.push_back(std::move(start)); });
    auto second = std::async(std::launch::async, [&] {
      return claim_single_instance(identifier, {"ardevo", "b.mp4"}, "/w");
    });
    // The second claim runs on its own thread while this one serves the listener, as in
    // claim_beside.
    iterate_until([&] { return second.wait_for(0s) == std::future_status::ready; });
    const auto handed = second.get();
    ASSERT_TRUE(handed) << handed.error();
    EXPECT_TRUE(std::holds_alternative<HandedOver>(*handed));
    iterate_until([&] { return !received.empty(); });
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].args.back(), "b.mp4");
  }
  fs::remove_all(short_folder);
}

TEST_F(SingleInstanceTest, ARegularFileInTheSocketsPlaceNeverMakesASecondInstance) {
  {
    auto first = claim_single_instance(IDENTIFIER, {"ardevo"}, "/");
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<InstanceListener>>(*first));
    // Swapping the live socket for a regular file while the first claim still holds its lock must
    // not let the second start become an instance of its own.
    fs::remove(socket_path());
    std::ofstream(socket_path()) << "not a socket";
    auto second = claim_beside({"ardevo", "x.mp4"}, "/");
    ASSERT_FALSE(second) << "a second instance started beside the first";
    // The error names the socket path, so a user can see which file is in the way.
    EXPECT_EQ(second.error(), "the running instance does not listen at " + socket_path().string());
  }
  // With no instance running, the file is left over and replaced.
  std::ofstream(socket_path()) << "not a socket";
  // Once the first claim is gone the lock is free, so the left-over file is treated like a stale
  // socket and replaced.
  auto next = claim_single_instance(IDENTIFIER, {"ardevo"}, "/");
  ASSERT_TRUE(next) << next.error();
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<InstanceListener>>(*next));
}

TEST_F(SingleInstanceTest, TheWaitForTheStartLockIsBounded) {
  // flock locks belong to an open file description, so the claim's own open of this file blocks
  // even though it runs in the same process.
  const int held = ::open(lock_path("lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  auto claim = std::async(std::launch::async, [] {
    return claim_single_instance(IDENTIFIER, {"ardevo"}, "/",
                                 {.lock_wait = 300ms, .silent_connection = 300ms});
  });
  const bool returned = claim.wait_for(5s) == std::future_status::ready;
  ::close(held);  // lets a claim still waiting go on, so the test ends
  ASSERT_TRUE(returned) << "the start waited for the lock without end";
  const auto result = claim.get();
  ASSERT_FALSE(result);
  // The timeout error names the lock file.
  EXPECT_EQ(result.error(), "timed out waiting for the lock " + lock_path("lock").string());
}

TEST_F(SingleInstanceTest, AConnectionThatStaysSilentIsClosed) {
  auto first = claim_single_instance(IDENTIFIER, {"ardevo"}, "/",
                                     {.lock_wait = 1s, .silent_connection = 300ms});
  ASSERT_TRUE(first) << first.error();
  std::vector<SecondStart> received;
  std::get<std::unique_ptr<InstanceListener>>(*first)->set_handler(
      [&](SecondStart&& start) { received.push_back(std::move(start)); });
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = socket_address();
  ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::send(fd, "[\"ardevo\"", 10, MSG_NOSIGNAL);  // part of a line, then nothing
  // With silent_connection at 300 ms the listener should close well inside the 3 second limit.
  EXPECT_TRUE(closed_by_peer(fd, 3s)) << "a silent connection was held open";
  ::close(fd);
  // Nothing reached the handler, and the next claim shows the listener was not harmed by the
  // dropped connection.
  EXPECT_TRUE(received.empty());
  // The instance still takes second starts.
  auto second = claim_beside({"ardevo", "y.mp4"}, "/");
  ASSERT_TRUE(second) << second.error();
  EXPECT_TRUE(std::holds_alternative<HandedOver>(*second));
}

// Runs `work` in a child process whose effective user is nobody while its
// file access stays that of root (so it can reach the private folder), and
// answers the child's exit code.
template <typename Work>
int as_another_user(Work work) {
  const pid_t child = ::fork();
  if (child == 0) {
    // The gid changes first because the process could no longer change it after giving up its root
    // user id. The -1s keep the real and saved ids as they are, and exit code 90 reports that the
    // switch failed.
    if (::setresgid(-1, 65534, -1) != 0 || ::setresuid(-1, 65534, -1) != 0) ::_exit(90);
    ::setfsuid(0);
    ::_exit(work());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // 99 stands for a child that did not exit normally, such as one killed by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST_F(SingleInstanceTest, AnotherUsersStartIsNotHeardAndAnotherUsersSocketGetsNothing) {
  // Switching users needs root, so other runs skip this test.
  if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  {
    auto first = claim_single_instance(IDENTIFIER, {"ardevo"}, "/");
    ASSERT_TRUE(first) << first.error();
    std::vector<SecondStart> received;
    std::get<std::unique_ptr<InstanceListener>>(*first)->set_handler(
        [&](SecondStart&& start) { received.push_back(std::move(start)); });
    // The other user's start connects and sends a whole line, then waits to
    // be closed; its exit code tells whether it got an "ok".
    const sockaddr_un address = socket_address();
    auto other = std::async(std::launch::async, [&] {
      return as_another_user([&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // 91 reports that the connection itself failed, which would make the later 0 meaningless.
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return 91;
        const std::string line = "{\"args\":[\"ardevo\",\"evil.mp4\"],\"cwd\":\"/\"}\n";
        ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
        char reply[4];
        // recv returning 0 means the listener closed the connection without answering, which gives
        // exit code 0.
        return ::recv(fd, reply, sizeof reply, 0) > 0 ? 1 : 0;
      });
    });
    iterate_until([&] { return other.wait_for(0s) == std::future_status::ready; });
    ASSERT_EQ(other.wait_for(0s), std::future_status::ready);
    // A reply of any bytes gives 1, meaning the listener answered a start from another user.
    EXPECT_EQ(other.get(), 0) << "the other user's start was answered";
    // One more pass gives the listener a chance to deliver anything it had accepted before the
    // handler check.
    g_main_context_iteration(nullptr, FALSE);
    EXPECT_TRUE(received.empty());
  }

  // An instance lock held, and another user's socket in the place: our
  // arguments are not handed to it.
  const int running = ::open(lock_path("running").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(::flock(running, LOCK_EX), 0);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  auto listener = std::async(std::launch::async, [&] {
    return as_another_user([&] {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const sockaddr_un address = socket_address();
      if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
          ::listen(fd, 4) != 0) {
        // 92 reports that nobody's socket could not be set up in the folder.
        return 92;
      }
      (void)!::write(ready[1], "r", 1);
      const int peer = ::accept(fd, nullptr, nullptr);
      char byte;
      // 0: the connection brought no bytes before it closed.
      return ::recv(peer, &byte, 1, 0) > 0 ? 1 : 0;
    });
  });
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  auto second = claim_single_instance(IDENTIFIER, {"ardevo", "secret.mp4"}, "/home/me");
  ASSERT_FALSE(second);
  // The claim must refuse with this message rather than hand its arguments over or start a second
  // instance.
  EXPECT_EQ(second.error(), "the instance socket belongs to another user");
  // get waits for the child, whose accept returns only once a connection arrives; 0 means that
  // connection closed before any byte was sent.
  EXPECT_EQ(listener.get(), 0) << "our arguments reached another user's socket";
  ::close(running);
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
}  // namespace ardevo::gtk
