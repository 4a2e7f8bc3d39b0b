/*
 * Supports the engine-setup tests with helpers: RAII soft resource limits, and libarchive writers
 * for ZIP, tar.gz and a raw tar stream left open at its end. It also provides a thread-safe
 * progress recorder and deterministic pseudo-random bytes. It can build a complete sibling
 * installation on disk, including symlink chains that are costly to resolve by path. A fork-based
 * runner executes work under a processor-time limit and returns its answer through a pipe. Each
 * helper is independent; only ProgressLog keeps state between calls, and it must outlive the sink
 * it hands out.
 */
#include "engine_test_support.h"

#include <archive.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <archive_entry.h>

#include <cerrno>
#include <memory>
#include <stdexcept>

#include "engine_setup/install_record.h"
#include "files/test_support.h"
#include "platform/sha256.h"

namespace ardevo::testing {

namespace fs = std::filesystem;

// Only the soft limit changes; the hard limit read here is written back unchanged. A value above
// the hard limit makes setrlimit fail, which throws.
SoftLimit::SoftLimit(int resource, std::uint64_t value) : resource_(resource) {
  rlimit limit{};
  ::getrlimit(resource_, &limit);
  previous_soft_ = limit.rlim_cur;
  limit.rlim_cur = value;
  if (::setrlimit(resource_, &limit) != 0) throw std::runtime_error("cannot lower a resource limit");
}

// Reads the limits again, so a hard limit changed meanwhile is kept, and restores only the soft
// value saved by the constructor.
SoftLimit::~SoftLimit() {
  rlimit limit{};
  ::getrlimit(resource_, &limit);
  limit.rlim_cur = previous_soft_;
  ::setrlimit(resource_, &limit);
}

// RLIMIT_FSIZE caps the size of any file this process writes.
FileSizeLimit::FileSizeLimit(std::uint64_t bytes) : SoftLimit(RLIMIT_FSIZE, bytes) {
  ::signal(SIGXFSZ, SIG_IGN);  // past the limit a write fails instead
}

namespace {

using ArchiveWriter = std::unique_ptr<archive, decltype(&archive_write_free)>;

// Each entry gets a fresh libarchive entry, freed by its unique_ptr at the end of the iteration.
void write_entries(archive* writer, const std::vector<ArchiveEntry>& entries) {
  for (const auto& item : entries) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                        archive_entry_free);
    archive_entry_copy_pathname(entry.get(), item.name.c_str());
    // Folders get 0755 and links 0777. Files get 0755 when executable and 0644 otherwise, and
    // their size is set before the header so the data may follow.
    switch (item.kind) {
      case ArchiveEntry::folder:
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        archive_entry_set_perm(entry.get(), 0755);
        break;
      case ArchiveEntry::link:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_copy_symlink(entry.get(), item.link_target.c_str());
        archive_entry_set_perm(entry.get(), 0777);
        break;
      case ArchiveEntry::file:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), item.executable ? 0755 : 0644);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.data.size()));
        break;
    }
    // A failed header throws; the ArchiveWriter of the caller then frees the archive.
    if (archive_write_header(writer, entry.get()) != ARCHIVE_OK) {
      throw std::runtime_error("cannot write an archive entry");
    }
    // Only files carry data, and empty files write none after their header.
    if (item.kind == ArchiveEntry::file && !item.data.empty()) {
      archive_write_data(writer, item.data.data(), item.data.size());
    }
  }
}

}  // namespace

// A tar.gz is written as a pax-restricted tar behind a gzip filter; anything else is written as a
// ZIP.
void write_archive(const fs::path& path, const std::vector<ArchiveEntry>& entries, bool tar_gz) {
  ArchiveWriter writer(archive_write_new(), archive_write_free);
  if (tar_gz) {
    archive_write_set_format_pax_restricted(writer.get());
    archive_write_add_filter_gzip(writer.get());
  } else {
    archive_write_set_format_zip(writer.get());
  }
  if (archive_write_open_filename(writer.get(), path.c_str()) != ARCHIVE_OK) {
    throw std::runtime_error("cannot write archive");
  }
  write_entries(writer.get(), entries);
  // Closing flushes the compressor and writes the format's trailer before the writer is freed.
  archive_write_close(writer.get());
}

std::string tar_stream_without_end(const std::vector<ArchiveEntry>& entries) {
  // Reserves 64 KiB plus, for each entry, its name, link target, data and 4096 bytes of header
  // room. libarchive's memory writer cannot grow the buffer.
  std::size_t capacity = 1 << 16;
  for (const auto& item : entries) capacity += item.name.size() + item.link_target.size() + item.data.size() + 4096;
  std::string buffer(capacity, '\0');
  std::size_t used = 0;
  ArchiveWriter writer(archive_write_new(), archive_write_free);
  archive_write_set_format_pax_restricted(writer.get());
  archive_write_set_bytes_per_block(writer.get(), 0);  // every write at once, unpadded
  // libarchive updates `used` as it writes into the buffer.
  if (archive_write_open_memory(writer.get(), buffer.data(), buffer.size(), &used) != ARCHIVE_OK) {
    throw std::runtime_error("cannot write archive");
  }
  write_entries(writer.get(), entries);
  std::string stream = buffer.substr(0, used);  // before the close adds the end blocks
  // Freeing the writer closes the archive, which writes the end blocks. That happens only after
  // the stream has been copied out above.
  writer.reset();
  return stream;
}

// The returned sink captures `this`, so the log must outlive every copy of it. The lock lets an
// installation on another thread report events while the test reads them.
EngineProgressSink ProgressLog::sink() {
  return [this](const nlohmann::json& payload) {
    std::scoped_lock hold(lock_);
    events_.push_back(payload);
    times_.push_back(std::chrono::steady_clock::now());
  };
}

// Returns a copy taken under the lock, so callers can iterate it while events keep arriving.
std::vector<nlohmann::json> ProgressLog::events() const {
  std::scoped_lock hold(lock_);
  return events_;
}

std::vector<std::chrono::steady_clock::time_point> ProgressLog::times() const {
  std::scoped_lock hold(lock_);
  return times_;
}

std::string there_and_back(int pairs) {
  std::string out;
  // With 700 pairs this makes a 3,500-character link text.
  for (int i = 0; i < pairs; ++i) out += "x/../";
  return out;
}

void make_costly_links(const fs::path& folder, int count, const std::string& end) {
  // Creates the folder x, which must exist for each "x/.." to resolve.
  fs::create_directories(folder / "x");
  const std::string way = there_and_back(700);
  for (int i = 0; i < count; ++i) {
    // Chains the links in groups of 40: l0 names l1, and so on up to l39, which names `end`. With
    // 2,000 links l1999 is the 40th of its group, so no link names a missing l2000.
    const std::string next = i % 40 == 39 ? end : "l" + std::to_string(i + 1);
    fs::create_symlink(way + next, folder / ("l" + std::to_string(i)));
  }
}

std::expected<std::string, std::string> answer_within_processor_time(
    int seconds, const std::function<std::string()>& work) {
  // Both pipe ends are close-on-exec; the child writes the answer into ends[1] and the parent
  // reads it from ends[0].
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(std::string("no pipe"));
  const pid_t child = ::fork();
  if (child < 0) return std::unexpected(std::string("no child"));
  // The child gets a copy of the parent's memory, so side effects of `work` on objects stay in the
  // child; only the answer string comes back.
  if (child == 0) {
    ::close(ends[0]);
    // Disabling core dumps keeps a child killed for running over its budget from writing a core
    // file.
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    // SIGXCPU at the soft limit, SIGKILL a second later.
    const rlimit budget{static_cast<rlim_t>(seconds), static_cast<rlim_t>(seconds) + 1};
    ::setrlimit(RLIMIT_CPU, &budget);
    const std::string answer = work();
    for (std::size_t sent = 0; sent < answer.size();) {
      const ssize_t n = ::write(ends[1], answer.data() + sent, answer.size() - sent);
      // Uses _exit so the child runs no atexit handlers or test-framework teardown copied from the
      // parent. Exit code 2 marks a failed write.
      if (n <= 0) ::_exit(2);
      sent += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(ends[1]);
  std::string answer;
  char buffer[4096];
  // Reads until end of file, which comes once the child has exited and closed its write end. EINTR
  // retries the read; any other error stops reading.
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(ends[0]);
  int status = 0;
  // Retries on EINTR so the child's real status is collected.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // SIGXCPU at the soft limit and SIGKILL at the hard limit both mean the budget ran out. Any
  // other signal is reported by its number.
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    if (signal == SIGXCPU || signal == SIGKILL) {
      return std::unexpected("stopped after " + std::to_string(seconds) + " s of processor time");
    }
    return std::unexpected("ended by signal " + std::to_string(signal));
  }
  // A non-zero exit, such as 2 from a failed write, is an error even if some text arrived.
  if (WEXITSTATUS(status) != 0) return std::unexpected("exited with " + std::to_string(WEXITSTATUS(status)));
  return answer;
}

std::string pattern_bytes(std::size_t bytes, unsigned seed) {
  std::string out(bytes, '\0');
  // Seeds the state from `seed`, so equal seeds give equal bytes. The tests compare copies against
  // pattern_bytes(n, seed) called again with the same arguments.
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& c : out) {
    // A linear congruential step; the top byte of the state becomes the output byte.
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return out;
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 digest;
  digest.update(bytes);
  return digest.hex_digest();
}

// The tree holds 10 + 3 MiB in the translation runtime, a 2 MiB model, a 15-byte template, a
// 10-byte speech program and a 1 MiB speech model. The status tests add exactly these sizes.
void make_sibling_installation(const fs::path& folder, const fs::path& stored_root,
                               const std::string& backend) {
  const fs::path runtime = folder / "data/engine/runtime/llama-gpu";
  const fs::path speech = folder / "data/nemotron/runtime/nemo-speech-0.3.0/bin";
  for (const auto& dir : {runtime / "lib", speech, folder / "data/engine/models",
                          folder / "data/engine/templates", folder / "data/nemotron/models"}) {
    fs::create_directories(dir);
  }
  write_file(runtime / "llama-server", "#!/bin/sh\n");
  // The server gets owner execute permission; the speech program keeps its default mode.
  fs::permissions(runtime / "llama-server", fs::perms::owner_exec, fs::perm_options::add);
  write_file(runtime / "lib/libllama.so", pattern_bytes(3 << 20, 7));
  write_file(speech / "nemo-speech", "#!/bin/sh\n");
  write_file(folder / "data/engine/models/plamo.gguf", pattern_bytes(2 << 20, 8));
  write_file(folder / "data/engine/templates/plamo-translate.jinja", "{{ bos_token }}");
  write_file(folder / "data/nemotron/models/nemotron.gguf", pattern_bytes(1 << 20, 9));

  // Both records give their paths under `stored_root`, not under `folder`. An import must
  // therefore find the files relative to the folder it copies from.
  const std::string stored = stored_root.string();
  write_installation_json({{"backend", backend},
                           {"llama_server", stored + "/data/engine/runtime/llama-gpu/llama-server"},
                           {"model_path", stored + "/data/engine/models/plamo.gguf"},
                           {"template_path", stored + "/data/engine/templates/plamo-translate.jinja"},
                           {"version", 1}},
                          folder / "data/engine/installation.json");
  write_installation_json(
      {{"backend", "cpu"},
       {"executable", stored + "/data/nemotron/runtime/nemo-speech-0.3.0/bin/nemo-speech"},
       {"model", stored + "/data/nemotron/models/nemotron.gguf"},
       {"version", 1}},
      folder / "data/nemotron/installation.json");
}

}  // namespace ardevo::testing
