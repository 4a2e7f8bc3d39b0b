// Fixtures of the engine setup tests: archives written with libarchive,
// recorded progress events and an engine layout in a temporary folder.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_setup/engine_root.h"
#include "engine_setup/progress.h"

namespace ardevo::testing {

// Lowers the soft limit of a resource (RLIMIT_...) while it lives.
class SoftLimit {
 public:
  SoftLimit(int resource, std::uint64_t value);
  ~SoftLimit();
  SoftLimit(const SoftLimit&) = delete;
  SoftLimit& operator=(const SoftLimit&) = delete;

 private:
  int resource_;
  std::uint64_t previous_soft_ = 0;
};

// A file size limit stands in for a full disk: writes past it fail (EFBIG).
class FileSizeLimit : public SoftLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes);
};

struct ArchiveEntry {
  std::string name;  // stored as it is
  std::string data;
  enum Kind { file, folder, link } kind = file;
  std::string link_target{};
  bool executable = false;
};

// Writes a ZIP (deflated) or, when `tar_gz`, a gzip-compressed tar.
void write_archive(const std::filesystem::path& path, const std::vector<ArchiveEntry>& entries,
                   bool tar_gz = false);

// The entries as an uncompressed tar stream without the two zero blocks
// that end it (TAR_END), so a test can hold the end back.
std::string tar_stream_without_end(const std::vector<ArchiveEntry>& entries);
inline const std::string TAR_END(1024, '\0');

// Collects "live-engine://progress" payloads, with their arrival times.
class ProgressLog {
 public:
  EngineProgressSink sink();
  std::vector<nlohmann::json> events() const;
  std::vector<std::chrono::steady_clock::time_point> times() const;

 private:
  mutable std::mutex lock_;
  std::vector<nlohmann::json> events_;
  std::vector<std::chrono::steady_clock::time_point> times_;
};

// `pairs` times "x/../": a link text that costs one look-up per component
// and leads back to where it starts when the folder x exists.
std::string there_and_back(int pairs);

// Adds to `folder` the folder x and `count` links of 700 "x/.." pairs each:
// link i names link i + 1, every 40th names `end`. Followed by their paths,
// 2,000 of them cost minutes of processor time.
void make_costly_links(const std::filesystem::path& folder, int count, const std::string& end);

// Runs `work` in a child process allowed `seconds` of processor time (its
// own: a busy machine gives it less time per second, not less in total) and
// answers what `work` answered, or how the child ended when it did not.
std::expected<std::string, std::string> answer_within_processor_time(
    int seconds, const std::function<std::string()>& work);

// `bytes` bytes of a repeating, position-dependent pattern.
std::string pattern_bytes(std::size_t bytes, unsigned seed = 1);

std::string sha256_hex(std::string_view bytes);

// A sibling application's folder with a complete installation whose record
// stores its paths under `stored_root` (the folder it was first unpacked in).
void make_sibling_installation(const std::filesystem::path& folder,
                               const std::filesystem::path& stored_root,
                               const std::string& backend = "cpu");

}  // namespace ardevo::testing
