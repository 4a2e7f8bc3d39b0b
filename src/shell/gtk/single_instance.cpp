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
#include <optional>
#include <thread>

#include "shell/gtk/glib_handles.h"
#include "shell/gtk/second_start_message.h"

namespace ardevo::gtk {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t MAX_MESSAGE_BYTES = 1024 * 1024;
constexpr auto LOCK_RETRY = std::chrono::milliseconds(20);
// The temporary folder every Linux system has, short enough for a socket.
constexpr const char* SHORT_TEMP_ROOT = "/tmp";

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

// Holds an exclusive lock on a lock file while it lives.
class FileLock {
 public:
  // Waits at most `wait` for another holder to let go.
  static std::expected<FileLock, std::string> take(const fs::path& file,
                                                   std::chrono::milliseconds wait) {
    Descriptor fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0) return std::unexpected(system_error("cannot open " + file.string()));
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) return std::unexpected(system_error("cannot lock " + file.string()));
      if (std::chrono::steady_clock::now() >= deadline) {
        return std::unexpected("timed out waiting for the lock " + file.string());
      }
      std::this_thread::sleep_for(LOCK_RETRY);
    }
    return FileLock(std::move(fd));
  }

 private:
  explicit FileLock(Descriptor fd) : fd_(std::move(fd)) {}
  Descriptor fd_;  // closing it releases the lock
};

// Whether the process at the other end of a connected Unix socket runs as
// this user.
bool peer_is_this_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

fs::path socket_path_in(const fs::path& folder, std::string_view identifier) {
  return folder / (std::string(identifier) + ".sock");
}

// Whether the socket's path in `folder` fits a Unix socket address.
bool socket_fits(const fs::path& folder, std::string_view identifier) {
  return socket_path_in(folder, identifier).native().size() < sizeof(sockaddr_un::sun_path);
}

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

// Sends the message to a listening instance of this user and waits, at most
// `limit`, for its "ok".
std::expected<HandOver, std::string> try_hand_over(const sockaddr_un& address,
                                                   std::string_view message,
                                                   std::chrono::milliseconds limit) {
  Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return std::unexpected(system_error("socket"));
  // Bounds the connect and the sending when the instance does not take them.
  const timeval send_limit{static_cast<time_t>(limit.count() / 1000),
                           static_cast<suseconds_t>(limit.count() % 1000 * 1000)};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    if (errno == ENOENT || errno == ECONNREFUSED) return HandOver::no_instance;
    return std::unexpected(system_error("cannot reach the running instance"));
  }
  // Our arguments and folder go to no one but ourselves.
  if (!peer_is_this_user(fd.get())) {
    return std::unexpected(std::string("the instance socket belongs to another user"));
  }
  // A peer that goes away before answering was ending: take its place.
  if (!send_all(fd.get(), message)) return HandOver::no_instance;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string reply;
  while (reply.size() < SECOND_START_ACK.size()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd wait{fd.get(), POLLIN, 0};
    const int ready = left.count() > 0 ? ::poll(&wait, 1, static_cast<int>(left.count())) : 0;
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
  std::chrono::milliseconds silent_limit{};

  void deliver(SecondStart&& start) {
    if (handler) {
      handler(std::move(start));
    } else {
      waiting.push_back(std::move(start));
    }
  }
};

struct SourceDestroy {
  void operator()(GSource* source) const {
    g_source_destroy(source);
    g_source_unref(source);
  }
};
using SourcePtr = std::unique_ptr<GSource, SourceDestroy>;

// Reads one line from an accepted connection, answers "ok" and delivers it.
// A connection that has not sent its line within the silent limit is closed.
struct IncomingReader {
  GObjectPtr<GSocketConnection> connection;
  std::weak_ptr<Delivery> delivery;
  GObjectPtr<GCancellable> cancel = adopt_ref(g_cancellable_new());
  SourcePtr deadline;
  std::string received;
  char buffer[4096];

  static void start(GSocketConnection* connection, std::weak_ptr<Delivery> delivery,
                    std::chrono::milliseconds silent_limit) {
    auto* reader = new IncomingReader{add_ref(connection), std::move(delivery)};
    GSource* source = g_timeout_source_new(static_cast<guint>(silent_limit.count()));
    g_source_set_callback(
        source,
        [](gpointer cancel) -> gboolean {
          g_cancellable_cancel(G_CANCELLABLE(cancel));
          return G_SOURCE_REMOVE;
        },
        g_object_ref(reader->cancel.get()), g_object_unref);
    g_source_attach(source, g_main_context_get_thread_default());
    reader->deadline.reset(source);
    reader->read_more();
  }

  void read_more() {
    GInputStream* input = g_io_stream_get_input_stream(G_IO_STREAM(connection.get()));
    g_input_stream_read_async(input, buffer, sizeof(buffer), G_PRIORITY_DEFAULT, cancel.get(),
                              &IncomingReader::on_read, this);
  }

  static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<IncomingReader> reader(static_cast<IncomingReader*>(data));
    GError* raw_error = nullptr;
    const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &raw_error);
    GErrorPtr error(raw_error);
    if (got <= 0) {  // closed, failed or silent too long before a whole line
      g_io_stream_close(G_IO_STREAM(reader->connection.get()), nullptr, nullptr);
      return;
    }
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
  // Only this user's own starts are heard.
  GSocket* socket = g_socket_connection_get_socket(connection);
  if (!peer_is_this_user(g_socket_get_fd(socket))) {
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    return TRUE;
  }
  const auto& delivery = *static_cast<std::weak_ptr<Delivery>*>(data);
  const auto live = delivery.lock();
  if (!live) return TRUE;
  IncomingReader::start(connection, delivery, live->silent_limit);
  return TRUE;
}

// Whether the folder is this user's and no one else may add or remove names
// in it.
bool is_private_to_this_user(const fs::path& folder) {
  struct stat info {};
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The temporary folder ($TMPDIR, else /tmp) when it names a folder by an
// absolute path. A missing folder, a file or an empty TMPDIR would make the
// throwing form fail the start; a relative path would put the instance
// folder wherever the program was started, out of reach of other starts.
std::optional<fs::path> usable_temp_folder() {
  std::error_code error;
  fs::path folder = fs::temp_directory_path(error);
  if (error || !folder.is_absolute()) return std::nullopt;
  return folder;
}

}  // namespace

struct InstanceListener::Impl {
  fs::path socket_path;
  fs::path lock_path;
  std::chrono::milliseconds lock_wait{};
  // Held while this instance lives: a start that cannot take it knows an
  // instance runs, whatever stands at the socket's place.
  std::optional<FileLock> running;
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
  // Remove the socket only while it is still ours, under the start-up lock,
  // and only then let go of the instance's own lock.
  if (auto lock = FileLock::take(impl_->lock_path, impl_->lock_wait)) {
    struct stat info {};
    if (::lstat(impl_->socket_path.c_str(), &info) == 0 && info.st_ino == impl_->socket_inode) {
      ::unlink(impl_->socket_path.c_str());
    }
    impl_->running.reset();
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
    if (folder.is_absolute() && is_private_to_this_user(folder) && socket_fits(folder, identifier)) {
      return folder;
    }
  }
  // A socket's whole path must fit its address: under a long temporary
  // folder, or one that cannot be used, the private folder goes to /tmp
  // instead, where every start of this user with such a folder finds it.
  const std::string name = std::string(identifier) + "-" + std::to_string(::getuid());
  fs::path folder = fs::path(SHORT_TEMP_ROOT) / name;
  if (const auto temp = usable_temp_folder(); temp && socket_fits(*temp / name, identifier)) {
    folder = *temp / name;
  }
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
    const std::string& working_directory, InstanceLimits limits) {
  auto folder = instance_folder(identifier);
  if (!folder) return std::unexpected(folder.error());
  auto impl = std::make_unique<InstanceListener::Impl>();
  impl->socket_path = socket_path_in(*folder, identifier);
  impl->lock_path = *folder / (std::string(identifier) + ".lock");
  impl->lock_wait = limits.lock_wait;
  impl->delivery->silent_limit = limits.silent_connection;
  auto address = socket_address(impl->socket_path);
  if (!address) return std::unexpected(address.error());

  auto lock = FileLock::take(impl->lock_path, limits.lock_wait);
  if (!lock) return std::unexpected(lock.error());
  auto running =
      FileLock::take(*folder / (std::string(identifier) + ".running"), std::chrono::milliseconds(0));
  if (!running) {
    // An instance runs: hand over to it, or fail; never become a second one.
    auto handed = try_hand_over(*address, format_second_start(args, working_directory),
                                limits.silent_connection);
    if (!handed) return std::unexpected(handed.error());
    if (*handed == HandOver::delivered) return HandedOver{};
    return std::unexpected("the running instance does not listen at " + impl->socket_path.string());
  }
  impl->running.emplace(std::move(*running));

  // No instance runs: whatever stands at the socket's place is left over.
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
