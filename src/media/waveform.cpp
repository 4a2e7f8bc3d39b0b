/*
 * Turns audio into normalized peaks for a waveform, and reads a waveform file's raw bytes under a
 * size limit. waveform_peaks_blocking has ffmpeg decode to 8 kHz mono floats on a pipe and reads
 * them with read_piece, which stops waiting after a minute without output. Each piece goes to
 * BlockMaxima, which keeps only the loudest absolute sample of each block. rebin_peaks then folds
 * the block maxima into the requested number of peaks scaled to 0..1. read_waveform_blocking
 * accepts only regular files and checks the size before and after reading.
 */
#include "media/waveform.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include "core/handles.h"
#include "ffmpeg/ffmpeg.h"
#include "media/media_messages.h"
#include "platform/process.h"

namespace ardevo {
namespace {

// Bytes per pipe read, 2048 four-byte samples; the buffer given to read_piece must hold this many.
constexpr std::size_t READ_PIECE = 8192;
// ffmpeg writes decoded samples steadily; this long without a byte means it
// is stuck (a hung mount, a broken demuxer), and it is stopped.
constexpr std::chrono::seconds OUTPUT_STALL_LIMIT{60};

// memcpy avoids assuming any alignment of the stream's bytes. A big-endian host reverses the byte
// order before the bits become a float.
float sample_from_le_bytes(const std::uint8_t* bytes) {
  std::uint32_t bits;
  std::memcpy(&bits, bytes, sizeof bits);
  if constexpr (std::endian::native == std::endian::big) {
    bits =
        ((bits & 0xFFu) << 24) | ((bits & 0xFF00u) << 8) | ((bits >> 8) & 0xFF00u) | (bits >> 24);
  }
  return std::bit_cast<float>(bits);
}

// Larger wins; NaN never does.
float larger(float current, float candidate) { return candidate > current ? candidate : current; }

struct StatResult {
  bool ok = false;
  int error = 0;
  struct stat info {};
};

// Uses stat rather than lstat, so a link is judged by its target. errno is kept right after the
// call.
StatResult stat_following_links(const std::string& path) {
  StatResult result;
  result.ok = ::stat(path.c_str(), &result.info) == 0;
  if (!result.ok) result.error = errno;
  return result;
}

enum class ReadOutcome { data, end, stalled, failed };

// Waits for the next piece of ffmpeg's output, up to the stall limit.
ReadOutcome read_piece(int fd, std::uint8_t* buffer, std::size_t& count, int& error) {
  pollfd watch{fd, POLLIN, 0};
  int ready;
  do {
    ready =
        ::poll(&watch, 1, static_cast<int>(std::chrono::milliseconds(OUTPUT_STALL_LIMIT).count()));
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) {
    error = errno;
    return ReadOutcome::failed;
  }
  // No ready descriptor means the whole limit passed without output.
  if (ready == 0) return ReadOutcome::stalled;
  ssize_t got;
  do {
    got = ::read(fd, buffer, READ_PIECE);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    error = errno;
    return ReadOutcome::failed;
  }
  // Zero bytes means the write end was closed, the normal end of the stream.
  if (got == 0) return ReadOutcome::end;
  count = static_cast<std::size_t>(got);
  return ReadOutcome::data;
}

// The whole file, but never more than `limit` + 1 bytes, so that a file
// growing while it is read cannot exhaust memory. Fails with errno.
std::expected<std::vector<std::uint8_t>, int> read_file_up_to(const std::string& path,
                                                              std::uint64_t limit,
                                                              std::size_t expected_size) {
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return std::unexpected(errno);
  const int fd = file.get();
  std::vector<std::uint8_t> bytes;
  bytes.reserve(expected_size);
  std::uint8_t buffer[65536];
  // Reading stops once more than limit bytes are held, so the caller can spot an over-limit file
  // by its size.
  while (bytes.size() <= limit) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(errno);
    if (got == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return bytes;
}

}  // namespace

// At ffmpeg's 8000 samples per second, a block of 32 covers 4 ms, so one minute of audio gives
// 15000 maxima.
void BlockMaxima::take_sample(float value) {
  block_max_ = larger(block_max_, std::fabs(value));
  if (++block_samples_ == SAMPLES_PER_BLOCK) {
    maxima_.push_back(block_max_);
    block_max_ = 0.0F;
    block_samples_ = 0;
  }
}

void BlockMaxima::feed(std::span<const std::uint8_t> bytes) {
  // First completes a sample left over from the last call. This loop ends with either the carry
  // empty or the input used up, so at most three bytes ever reach the tail loop below.
  while (carry_size_ > 0 && !bytes.empty()) {
    carry_[carry_size_++] = bytes.front();
    bytes = bytes.subspan(1);
    if (carry_size_ == 4) {
      take_sample(sample_from_le_bytes(carry_));
      carry_size_ = 0;
    }
  }
  // Example: 10 bytes with an empty carry give two samples here and carry 2 bytes into the next
  // call.
  const std::size_t whole = bytes.size() / 4 * 4;
  for (std::size_t offset = 0; offset < whole; offset += 4) {
    take_sample(sample_from_le_bytes(bytes.data() + offset));
  }
  for (std::size_t offset = whole; offset < bytes.size(); ++offset) {
    carry_[carry_size_++] = bytes[offset];
  }
}

// Callable only on an rvalue, as in std::move(maxima).finish(), so the list is moved out instead
// of copied.
std::vector<float> BlockMaxima::finish() && {
  if (block_samples_ > 0) maxima_.push_back(block_max_);
  block_samples_ = 0;
  return std::move(maxima_);
}

std::vector<float> rebin_peaks(std::span<const float> block_maxima, std::size_t peak_count) {
  std::vector<float> peaks(peak_count, 0.0F);
  const std::size_t n = block_maxima.size();
  // No blocks give peak_count zeros.
  if (n == 0) return peaks;
  for (std::size_t k = 0; k < peak_count; ++k) {
    // Slice k runs from k*n/peak_count to (k+1)*n/peak_count, widened to at least one block. 10
    // blocks into 4 peaks give slices 0-1, 2-4, 5-6 and 7-9. 2 blocks into 4 peaks use block 0
    // twice, then block 1 twice.
    const std::size_t start = k * n / peak_count;
    const std::size_t end = std::min(std::max((k + 1) * n / peak_count, start + 1), n);
    float peak = 0.0F;
    for (std::size_t index = start; index < end; ++index) peak = larger(peak, block_maxima[index]);
    peaks[k] = peak;
  }
  float loudest = 0.0F;
  for (float peak : peaks) loudest = larger(loudest, peak);
  if (loudest > 0.0F) {
    for (float& peak : peaks) peak = std::min(peak / loudest, 1.0F);
  }
  return peaks;
}

std::expected<std::vector<float>, std::string> waveform_peaks_blocking(const std::string& path,
                                                                       std::size_t peak_count) {
  const StatResult found = stat_following_links(path);
  if (!found.ok || S_ISDIR(found.info.st_mode)) {
    return std::unexpected(media_text::audio_file_not_found());
  }

  SpawnOptions options;
  // Mono, no video, resampled to 8000 Hz and written as raw little-endian f32, the layout
  // BlockMaxima reads.
  options.argv = {resolve_ffmpeg_path().string(), "-v", "error", "-i", path, "-ac", "1", "-vn",
                  "-filter:a", "aresample=8000",
                  // Whole 32 KiB buffers instead of one small write per packet:
                  // the same bytes at a fraction of the pipe wake-ups.
                  "-flush_packets", "0", "-f", "f32le", "pipe:1"};
  // Never the parent's stdin: ffmpeg reads keys from it and could wait there.
  options.stdin_mode = Stdio::null;
  options.stdout_mode = Stdio::pipe;
  options.stderr_mode = Stdio::null;
  auto child = ChildProcess::spawn(options);
  if (!child) return std::unexpected(media_text::waveform_start_failed(child.error()));
  if (child->stdout_fd() < 0) return std::unexpected(media_text::waveform_output_missing());

  BlockMaxima maxima;
  std::uint8_t buffer[READ_PIECE];
  while (true) {
    std::size_t count = 0;
    int error = 0;
    const ReadOutcome outcome = read_piece(child->stdout_fd(), buffer, count, error);
    if (outcome == ReadOutcome::data) {
      maxima.feed(std::span<const std::uint8_t>(buffer, count));
      continue;
    }
    if (outcome == ReadOutcome::failed) {
      return std::unexpected(media_text::waveform_read_failed(media_text::os_error(error)));
    }
    // After a stall ffmpeg is killed, and wait() below still runs, so its exit status decides the
    // result.
    if (outcome == ReadOutcome::stalled) child->kill();
    break;
  }

  const ExitStatus status = child->wait();
  if (!status.success()) return std::unexpected(media_text::waveform_analysis_failed());
  return rebin_peaks(std::move(maxima).finish(), peak_count);
}

std::expected<std::vector<std::uint8_t>, std::string> read_waveform_blocking(
    const std::string& path, std::uint64_t max_bytes) {
  const StatResult found = stat_following_links(path);
  // Only regular files: a device or pipe has no size to check and may never end.
  if (!found.ok || !S_ISREG(found.info.st_mode)) {
    return std::unexpected(media_text::audio_file_not_found());
  }
  const StatResult checked = stat_following_links(path);
  if (!checked.ok) {
    return std::unexpected(media_text::audio_check_failed(media_text::os_error(checked.error)));
  }
  if (static_cast<std::uint64_t>(checked.info.st_size) > max_bytes) {
    return std::unexpected(media_text::waveform_file_too_large());
  }

  auto bytes = read_file_up_to(path, max_bytes, static_cast<std::size_t>(checked.info.st_size));
  if (!bytes)
    return std::unexpected(media_text::audio_read_failed(media_text::os_error(bytes.error())));
  // A file that grew since its size was read must still keep to the limit.
  if (bytes->size() > max_bytes) return std::unexpected(media_text::waveform_file_too_large());
  return std::move(*bytes);
}

}  // namespace ardevo
