#include "shell/gtk/single_instance.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>

#include "shell/gtk/glib_handles.h"
#include "shell/gtk/second_start_message.h"

namespace ardevo::gtk {
namespace {

namespace fs = std::filesystem;

constexpr int REPLY_TIMEOUT_MS = 10'000;
constexpr std::size_t MAX_MESSAGE_BYTES = 1024 * 1024;

std::string system_error(std::string_view what) {
  return std::string(what) + ": " + std::strerror(errno);
}

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Holds an exclusive lock on the lock file while it lives.
class StartLock {
 public:
  static std::expected<StartLock, std::string> take(const fs::path& file) {
    Descriptor fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (fd.get() < 0) return std::unexpected(system_error("cannot open " + file.string()));
    while (::flock(fd.get(), LOCK_EX) != 0) {
      if (errno != EINTR) return std::unexpected(system_error("cannot lock " + file.string()));
    }
    return StartLock(std::move(fd));
  }

 private:
  explicit StartLock(Descriptor fd) : fd_(std::move(fd)) {}
  Descriptor fd_;  // closing it releases the lock
};

std::expected<sockaddr_un, std::string> socket_address(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof(address.sun_path)) {
    return std::unexpected("socket path too long: " + path.string());
  }
  std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
  return address;
}

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

enum class HandOver { delivered, no_instance };

// Sends the message to a listening instance and waits for its "ok".
std::expected<HandOver, std::string> try_hand_over(const sockaddr_un& address,
                                                   std::string_view message) {
  Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return std::unexpected(system_error("socket"));
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    if (errno == ENOENT || errno == ECONNREFUSED) return HandOver::no_instance;
    return std::unexpected(system_error("cannot reach the running instance"));
  }
  // A peer that goes away before answering was ending: take its place.
  if (!send_all(fd.get(), message)) return HandOver::no_instance;
  std::string reply;
  while (reply.size() < SECOND_START_ACK.size()) {
    pollfd wait{fd.get(), POLLIN, 0};
    const int ready = ::poll(&wait, 1, REPLY_TIMEOUT_MS);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return std::unexpected(std::string("the running instance did not answer"));
    char buffer[8];
    const ssize_t got = ::recv(fd.get(), buffer, sizeof(buffer), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return HandOver::no_instance;
    reply.append(buffer, static_cast<std::size_t>(got));
  }
  if (reply.substr(0, SECOND_START_ACK.size()) != SECOND_START_ACK) return HandOver::no_instance;
  return HandOver::delivered;
}

std::expected<Descriptor, std::string> bind_listening_socket(const fs::path& path,
                                                             const sockaddr_un& address) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(system_error("cannot remove stale socket " + path.string()));
  }
  Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return std::unexpected(system_error("socket"));
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    return std::unexpected(system_error("cannot bind " + path.string()));
  }
  ::chmod(path.c_str(), 0600);
  if (::listen(fd.get(), 16) != 0) return std::unexpected(system_error("listen"));
  return fd;
}

// Second starts waiting for the handler, and the handler once set.
struct Delivery {
  InstanceListener::Handler handler;
  std::deque<SecondStart> waiting;

  void deliver(SecondStart&& start) {
    if (handler) {
      handler(std::move(start));
    } else {
      waiting.push_back(std::move(start));
    }
  }
};

// Reads one line from an accepted connection, answers "ok" and delivers it.
struct IncomingReader {
  GObjectPtr<GSocketConnection> connection;
  std::weak_ptr<Delivery> delivery;
  std::string received;
  char buffer[4096];

  static void start(GSocketConnection* connection, std::weak_ptr<Delivery> delivery) {
    auto* reader = new IncomingReader{add_ref(connection), std::move(delivery), {}, {}};
    reader->read_more();
  }

  void read_more() {
    GInputStream* input = g_io_stream_get_input_stream(G_IO_STREAM(connection.get()));
    g_input_stream_read_async(input, buffer, sizeof(buffer), G_PRIORITY_DEFAULT, nullptr,
                              &IncomingReader::on_read, this);
  }

  static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<IncomingReader> reader(static_cast<IncomingReader*>(data));
    GError* raw_error = nullptr;
    const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &raw_error);
    GErrorPtr error(raw_error);
    if (got <= 0) return;  // closed or failed before a whole line
    reader->received.append(reader->buffer, static_cast<std::size_t>(got));
    const auto newline = reader->received.find('\n');
    if (newline == std::string::npos) {
      if (reader->received.size() > MAX_MESSAGE_BYTES) return;
      reader.release()->read_more();
      return;
    }
    reader->finish(std::string_view(reader->received).substr(0, newline));
  }

  void finish(std::string_view line) {
    auto start = parse_second_start(line);
    if (!start) return;
    GOutputStream* output = g_io_stream_get_output_stream(G_IO_STREAM(connection.get()));
    g_output_stream_write_all(output, SECOND_START_ACK.data(), SECOND_START_ACK.size(), nullptr,
                              nullptr, nullptr);
    g_io_stream_close(G_IO_STREAM(connection.get()), nullptr, nullptr);
    if (auto target = delivery.lock()) target->deliver(std::move(*start));
  }
};

gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  IncomingReader::start(connection, *static_cast<std::weak_ptr<Delivery>*>(data));
  return TRUE;
}

}  // namespace

struct InstanceListener::Impl {
  fs::path socket_path;
  fs::path lock_path;
  ino_t socket_inode = 0;
  GObjectPtr<GSocketService> service;
  std::shared_ptr<Delivery> delivery = std::make_shared<Delivery>();
  std::weak_ptr<Delivery> delivery_for_signal = delivery;
};

InstanceListener::InstanceListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

InstanceListener::~InstanceListener() {
  g_socket_service_stop(impl_->service.get());
  g_socket_listener_close(G_SOCKET_LISTENER(impl_->service.get()));
  g_signal_handlers_disconnect_by_data(impl_->service.get(), &impl_->delivery_for_signal);
  // Remove the socket only while it is still ours, under the start-up lock.
  if (auto lock = StartLock::take(impl_->lock_path)) {
    struct stat info {};
    if (::lstat(impl_->socket_path.c_str(), &info) == 0 && info.st_ino == impl_->socket_inode) {
      ::unlink(impl_->socket_path.c_str());
    }
  }
}

void InstanceListener::set_handler(Handler handler) {
  impl_->delivery->handler = std::move(handler);
  while (!impl_->delivery->waiting.empty()) {
    SecondStart start = std::move(impl_->delivery->waiting.front());
    impl_->delivery->waiting.pop_front();
    impl_->delivery->handler(std::move(start));
  }
}

std::expected<fs::path, std::string> instance_folder(std::string_view identifier) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    const fs::path folder(runtime);
    std::error_code error;
    if (folder.is_absolute() && fs::is_directory(folder, error)) return folder;
  }
  const fs::path folder =
      fs::temp_directory_path() / (std::string(identifier) + "-" + std::to_string(::getuid()));
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(system_error("cannot create " + folder.string()));
  }
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
    return std::unexpected("unsafe instance folder " + folder.string());
  }
  return folder;
}

std::expected<InstanceClaim, std::string> claim_single_instance(
    std::string_view identifier, const std::vector<std::string>& args,
    const std::string& working_directory) {
  auto folder = instance_folder(identifier);
  if (!folder) return std::unexpected(folder.error());
  auto impl = std::make_unique<InstanceListener::Impl>();
  impl->socket_path = *folder / (std::string(identifier) + ".sock");
  impl->lock_path = *folder / (std::string(identifier) + ".lock");
  auto address = socket_address(impl->socket_path);
  if (!address) return std::unexpected(address.error());

  auto lock = StartLock::take(impl->lock_path);
  if (!lock) return std::unexpected(lock.error());
  auto handed = try_hand_over(*address, format_second_start(args, working_directory));
  if (!handed) return std::unexpected(handed.error());
  if (*handed == HandOver::delivered) return HandedOver{};

  auto fd = bind_listening_socket(impl->socket_path, *address);
  if (!fd) return std::unexpected(fd.error());
  struct stat info {};
  if (::lstat(impl->socket_path.c_str(), &info) == 0) impl->socket_inode = info.st_ino;

  GError* raw_error = nullptr;
  auto socket = adopt_ref(g_socket_new_from_fd(fd->get(), &raw_error));
  GErrorPtr error(raw_error);
  if (!socket) return std::unexpected("cannot listen for second starts: " + std::string(error->message));
  fd->release();  // now owned by the GSocket
  impl->service = adopt_ref(g_socket_service_new());
  raw_error = nullptr;
  if (!g_socket_listener_add_socket(G_SOCKET_LISTENER(impl->service.get()), socket.get(), nullptr,
                                    &raw_error)) {
    GErrorPtr add_error(raw_error);
    return std::unexpected("cannot listen for second starts: " + std::string(add_error->message));
  }
  g_signal_connect(impl->service.get(), "incoming", G_CALLBACK(on_incoming),
                   &impl->delivery_for_signal);
  g_socket_service_start(impl->service.get());
  return std::make_unique<InstanceListener>(std::move(impl));
}

}  // namespace ardevo::gtk
