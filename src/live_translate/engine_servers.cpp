/*
 * Starts, probes and stops the local translation and speech server processes. KindTraits maps each
 * EngineKind to its port, probe path, log name, and the LiveTranslateState lock and member that
 * hold its child. ensure_engine_running allows one start per kind at a time. start_and_wait then
 * either reuses a server of this user that already answers, or spawns one, stores it under the
 * member's lock and polls until it answers, times out or exits. The stop functions take the child
 * out under that same lock before killing and waiting for it, and engines_closed keeps a start
 * from storing a new child once exit has begun.
 */
#include "live_translate/engine_servers.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "core/ascii.h"
#include "core/messages.h"
#include "core/shared_states.h"
#include "live_translate/engine_peer.h"
#include "live_translate/translate_messages.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/tcp_listeners.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
namespace msg = translate_messages;
using std::chrono::milliseconds;

constexpr milliseconds POLL_PAUSE{300};
constexpr long PROBE_LIMIT_MS = 2000;

struct KindTraits {
  int port;
  const char* probe_path;
  const char* log_name;
  std::mutex LiveTranslateState::*lock;
  std::shared_ptr<ChildProcess> LiveTranslateState::*member;
};

// The member pointers let shared code reach each kind's lock and child. Any kind other than
// translation gets the speech traits.
const KindTraits& traits(EngineKind kind) {
  static const KindTraits translation{LLAMA_SERVER_PORT, "/health", "translation.log",
                                      &LiveTranslateState::translation_server_lock,
                                      &LiveTranslateState::translation_server};
  static const KindTraits speech{SPEECH_SERVER_PORT, "/ready", "speech.log",
                                 &LiveTranslateState::speech_server_lock,
                                 &LiveTranslateState::speech_server};
  return kind == EngineKind::translation ? translation : speech;
}

// One start at a time per kind, for the whole process: two callers needing
// the same server at once start it once.
std::mutex& start_lock(EngineKind kind) {
  // Function statics, so one mutex per kind serves every LiveTranslateState.
  static std::mutex translation;
  static std::mutex speech;
  return kind == EngineKind::translation ? translation : speech;
}

std::string health_url(EngineKind kind) {
  const KindTraits& t = traits(kind);
  return "http://127.0.0.1:" + std::to_string(t.port) + t.probe_path;
}

// An empty log for this start: the server's output goes there, or nowhere
// when the folder or file cannot be had.
std::optional<fs::path> fresh_log_file(EngineKind kind) {
  const auto folder = live_translate_data_dir();
  if (!folder) return std::nullopt;
  const fs::path log = *folder / traits(kind).log_name;
  // O_TRUNC empties the log left by the previous start. Only the path is returned, and the child's
  // output is appended to it.
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::nullopt;
  ::close(fd);
  return log;
}

// Whether the server at `url` answers with a status from 200 to 299; fails
// before anything is sent when the server end of the connection is not
// `owner`'s.
std::expected<bool, std::string> probe_checked(const std::string& url, uid_t owner) {
  // The guard is declared before the handle, so it is destroyed after it. A failed curl_easy_init
  // gives false rather than an error. The body is read and discarded, and the status is read only
  // after a successful transfer.
  EnginePeerGuard guard(owner);
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return false;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, PROBE_LIMIT_MS);
  curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 0L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION,
                   +[](char*, std::size_t size, std::size_t count, void*) { return size * count; });
  guard.attach(curl.get());
  const CURLcode result = curl_easy_perform(curl.get());
  if (auto refusal = guard.take_refusal()) return std::unexpected(std::move(*refusal));
  if (result != CURLE_OK) return false;
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  return status >= 200 && status <= 299;
}

// Whether a server answers the kind's probe. A listener on its port that
// another user owns fails before anything is sent to it: it would receive
// every text to translate, and its answers would be shown. The listeners are
// looked at first, for a clear answer when such a listener takes no
// connection; the probe's own connection is checked all the same.
std::expected<bool, std::string> own_server_answers(EngineKind kind) {
  const int port = traits(kind).port;
  // When the listeners cannot be read, this step is skipped and only the probe's own connection
  // check stands.
  if (const auto owners = loopback_listener_owners(static_cast<std::uint16_t>(port))) {
    for (const uid_t owner : *owners) {
      if (owner != ::geteuid()) return std::unexpected(msg::text(msg::PORT_TAKEN, std::to_string(port)));
    }
  }
  return probe_checked(health_url(kind), ::geteuid());
}

bool process_gone(LiveTranslateState& state, EngineKind kind) {
  const KindTraits& t = traits(kind);
  std::scoped_lock lock(state.*t.lock);
  const auto& child = state.*t.member;
  // No stored child counts as gone, as does one that has exited.
  return !child || child->try_wait().has_value();
}

// An answering server of this user is used as it is, without spawning. Otherwise any stale stored
// child is stopped before a new spawn. The child runs from its program's folder in its own process
// group, with stdin empty.
std::expected<void, std::string> start_and_wait(LiveTranslateState& state,
                                                const EngineInstallation& installation,
                                                EngineKind kind, milliseconds limit) {
  const auto answering = own_server_answers(kind);
  if (!answering) return std::unexpected(answering.error());
  if (*answering) return {};
  if (state.engines_closed.load()) return std::unexpected(msg::text(msg::TRANSLATION_CANCELLED));
  stop_engine_process(state, kind);

  SpawnOptions options;
  options.argv = engine_command_line(installation, kind);
  const fs::path program(options.argv[0]);
  if (program.has_parent_path()) options.working_directory = program.parent_path();
  options.stdin_mode = Stdio::null;
  options.new_process_group = true;
  if (auto log = fresh_log_file(kind)) {
    options.stdout_mode = options.stderr_mode = Stdio::append_to_file;
    options.stdout_file = options.stderr_file = *log;
  } else {
    options.stdout_mode = options.stderr_mode = Stdio::null;
  }
  auto child = ChildProcess::spawn(options);
  if (!child) {
    return std::unexpected(msg::text(msg::START_FAILED_OPEN) + program.string() +
                           msg::text(msg::START_FAILED_CLOSE) + child.error());
  }
  {
    const KindTraits& t = traits(kind);
    std::scoped_lock lock(state.*t.lock);
    // Checked under the member's lock, so the exit's stop either finds this
    // process in the member or this start sees the flag.
    if (state.engines_closed.load()) {
      // Killed and waited for here so that no process is left running without being stored.
      child->kill();
      child->wait();
      return std::unexpected(msg::text(msg::TRANSLATION_CANCELLED));
    }
    state.*t.member = std::make_shared<ChildProcess>(std::move(*child));
  }
  // Each pass probes, then checks the time limit, then checks whether the child exited, then
  // sleeps 300 ms. A pass lasts at least the pause plus the probe, which can take up to 2 s. Every
  // failure path stops the child first.
  const auto started = std::chrono::steady_clock::now();
  while (true) {
    const auto started_answering = own_server_answers(kind);
    // A probe error means a foreign listener took the port, so the child just started is stopped
    // too.
    if (!started_answering) {
      stop_engine_process(state, kind);
      return std::unexpected(started_answering.error());
    }
    if (*started_answering) return {};
    if (std::chrono::steady_clock::now() - started > limit) {
      stop_engine_process(state, kind);
      return std::unexpected(msg::text(msg::START_TIMED_OUT));
    }
    if (process_gone(state, kind)) {
      stop_engine_process(state, kind);
      const auto folder = live_translate_data_dir();
      return std::unexpected(msg::text(msg::EXITED_AT_START) +
                             (folder ? folder->string() : std::string()));
    }
    std::this_thread::sleep_for(POLL_PAUSE);
  }
}

}  // namespace

// The first folder whose installation reads is used. Otherwise the first folder's error is
// reported, or the not-set-up message when no folder was found.
std::expected<PreparedEngine, std::string> ensure_engine_prepared(
    const std::optional<std::string>& root) {
  std::optional<std::string> first_error;
  for (const auto& folder : find_sibling_app_folder(root)) {
    auto installation = read_engine_installation(folder);
    if (installation) return PreparedEngine{folder, std::move(*installation)};
    if (!first_error) first_error = std::move(installation.error());
  }
  return std::unexpected(first_error.value_or(msg::text(msg::NOT_SET_UP)));
}

// Both port arguments come from the same constants as the traits, so the probes reach the servers
// started here. "-ngl 99" is added only when use_gpu is set.
std::vector<std::string> engine_command_line(const EngineInstallation& installation,
                                             EngineKind kind) {
  if (kind == EngineKind::speech) {
    return {installation.speech.executable.string(),
            "serve",
            "--asr-model",
            installation.speech.model.string(),
            "--port",
            std::to_string(SPEECH_SERVER_PORT),
            "--no-ui",
            "--endpointing",
            "--stop-history-eou-ms",
            "600",
            "--asr.batching.enabled=false",
            "--gpu",
            "-1"};
  }
  std::vector<std::string> argv = {installation.llama_server.string(),
                                   "-m",
                                   installation.model_path.string(),
                                   "--jinja",
                                   "--chat-template-file",
                                   installation.template_path.string(),
                                   "--host",
                                   "127.0.0.1",
                                   "--port",
                                   std::to_string(LLAMA_SERVER_PORT),
                                   "-c",
                                   "4096",
                                   "-np",
                                   "1",
                                   "--no-ui"};
  if (installation.use_gpu) {
    argv.push_back("-ngl");
    argv.push_back("99");
  }
  return argv;
}

// A refused connection and a server that does not answer both give false.
bool probe_engine_health(const std::string& url, uid_t owner) {
  const auto healthy = probe_checked(url, owner);
  return healthy && *healthy;
}

std::expected<void, std::string> ensure_engine_running(LiveTranslateState& state,
                                                       const EngineInstallation& installation,
                                                       EngineKind kind, milliseconds start_limit) {
  // The lock is held through the whole wait, so a second caller blocks until then and usually
  // finds the server already answering.
  std::scoped_lock lock(start_lock(kind));
  return start_and_wait(state, installation, kind, start_limit);
}

std::optional<fs::path> live_translate_data_dir() {
  const fs::path folder = app_data_dir() / "live-translate";
  std::error_code error;
  fs::create_directories(folder, error);
  // A failure to create the folder, or a path that is not a folder, gives nullopt.
  if (error || !fs::is_directory(folder, error)) return std::nullopt;
  return folder;
}

void stop_engine_process(LiveTranslateState& state, EngineKind kind) {
  const KindTraits& t = traits(kind);
  std::scoped_lock lock(state.*t.lock);
  // Moving the child out under the lock empties the member, so a second stop finds nothing. The
  // kill and wait also happen under the lock, so process_gone and start_and_wait's store wait
  // until they finish.
  std::shared_ptr<ChildProcess> child = std::move(state.*t.member);
  if (!child) return;
  child->kill();
  child->wait();
}

// The translation server is kept while translate_cancel is set, so texts already being translated
// can finish.
void stop_live_translation(LiveTranslateState& state) {
  {
    std::scoped_lock lock(state.session_stop_lock);
    if (state.session_stop) state.session_stop->store(true);
  }
  stop_engine_process(state, EngineKind::speech);
  bool texts_running = false;
  {
    std::scoped_lock lock(state.translate_cancel_lock);
    texts_running = state.translate_cancel != nullptr;
  }
  if (!texts_running) stop_engine_process(state, EngineKind::translation);
}

void stop_engines_at_exit(LiveTranslateState& state) {
  // Set first so that any start which has not yet stored its child gives up. The translation
  // server is then stopped whether or not texts are running.
  state.engines_closed.store(true);
  {
    std::scoped_lock lock(state.translate_cancel_lock);
    if (state.translate_cancel) state.translate_cancel->store(true);
  }
  stop_live_translation(state);
  stop_engine_process(state, EngineKind::translation);
}

}  // namespace ardevo
