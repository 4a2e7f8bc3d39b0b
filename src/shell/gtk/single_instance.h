// Single instance: the first start listens on a Unix-domain socket in the
// user's runtime folder; a later start sends its arguments and working
// directory there as one line, waits for "ok" and ends. Start-up is
// serialised by a lock file, and the running instance holds a second lock
// for as long as it lives: whoever takes that lock is the only instance and
// replaces whatever stands at the socket's place; whoever cannot hands over
// or fails, and never becomes a second instance. Both ends check that the
// other belongs to the same user, and every wait is bounded.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/app_host.h"

namespace ardevo::gtk {

// Receives second starts on the GLib main context of the thread that made it.
class InstanceListener {
 public:
  using Handler = std::function<void(SecondStart&&)>;
  ~InstanceListener();  // stops listening and removes the socket
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;

  // Second starts that arrive before a handler is set wait for it.
  void set_handler(Handler handler);

  struct Impl;
  explicit InstanceListener(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

struct HandedOver {};

struct InstanceLimits {
  // How long a start waits for another start to finish its own claim.
  std::chrono::milliseconds lock_wait = std::chrono::seconds(10);
  // How long a connection to the running instance may stay silent before it
  // is closed; and how long a second start waits for the answer.
  std::chrono::milliseconds silent_connection = std::chrono::seconds(10);
};

using InstanceClaim = std::variant<HandedOver, std::unique_ptr<InstanceListener>>;

// The folder of the socket and the locks: $XDG_RUNTIME_DIR when it is a
// folder of this user that no one else may write to, else a private 0700
// folder of this user in the temporary folder; in /tmp instead when the
// temporary folder cannot be used (missing, not a folder, not an absolute
// path) or the socket's path would not fit a socket address under it.
std::expected<std::filesystem::path, std::string> instance_folder(std::string_view identifier);

// Hands `args` and `working_directory` to a running instance, or becomes the
// running instance. Fails only when neither is possible.
std::expected<InstanceClaim, std::string> claim_single_instance(
    std::string_view identifier, const std::vector<std::string>& args,
    const std::string& working_directory, InstanceLimits limits = {});

}  // namespace ardevo::gtk
