// Single instance: the first start listens on a Unix-domain socket in the
// user's runtime folder; a later start sends its arguments and working
// directory there as one line, waits for "ok" and ends. Start-up is
// serialised by a lock file, and a socket left behind by a killed process is
// removed and bound again while the lock is held.
#pragma once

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

using InstanceClaim = std::variant<HandedOver, std::unique_ptr<InstanceListener>>;

// The folder of the socket and the lock: $XDG_RUNTIME_DIR, else a private
// 0700 folder of this user in the temporary folder.
std::expected<std::filesystem::path, std::string> instance_folder(std::string_view identifier);

// Hands `args` and `working_directory` to a running instance, or becomes the
// running instance. Fails only when neither is possible.
std::expected<InstanceClaim, std::string> claim_single_instance(
    std::string_view identifier, const std::vector<std::string>& args,
    const std::string& working_directory);

}  // namespace ardevo::gtk
