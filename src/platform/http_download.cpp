/*
 * Downloads one URL into a file by handing http_get_stream three callbacks that feed a BodySink.
 * The sink opens the target when the body starts and writes every piece, hashing it and counting
 * bytes against the size limit, and it reports progress. download_to_file maps the GET's failure
 * kinds onto DownloadFailureKind. On success it checks the byte count, closes the file and
 * compares the SHA-256 pin, in that order.
 */
#include "platform/http_download.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "core/handles.h"
#include "core/messages.h"
#include "platform/http_get.h"
#include "platform/sha256.h"

namespace ardevo {
namespace {

std::unexpected<DownloadFailure> failure(DownloadFailureKind kind, std::string cause = {}) {
  return std::unexpected(DownloadFailure{kind, std::move(cause)});
}

// The target file of one download, with the digest and counts of its body.
class BodySink {
 public:
  explicit BodySink(const DownloadRequest& request) : request_(request) {}

  // An announced length over the limit is refused before the target is opened, so nothing is
  // created or truncated.
  std::expected<void, std::string> start(std::uint64_t length) {
    if (over_limit(length)) return refuse_too_large();
    total_ = length;
    const int fd =
        ::open(request_.target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(os_error_text(errno));
    file_ = UniqueFd(fd);
    report(true, false);
    return {};
  }

  std::expected<void, std::string> write(std::string_view piece) {
    // The limit is checked against the running total before writing, so the piece that would cross
    // it is not written at all.
    if (over_limit(received_ + piece.size())) return refuse_too_large();
    while (!piece.empty()) {
      // Loops because write may take only part of the piece; only the bytes it took are hashed and
      // counted.
      const ssize_t n = ::write(file_.get(), piece.data(), piece.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(os_error_text(errno));
      }
      if (hashing()) digest_.update(piece.substr(0, static_cast<std::size_t>(n)));
      received_ += static_cast<std::uint64_t>(n);
      piece.remove_prefix(static_cast<std::size_t>(n));
    }
    report(false, false);
    return {};
  }

  bool started() const { return file_.get() >= 0; }
  bool too_large() const { return too_large_; }
  // A total of 0 means no Content-Length, so any count is complete.
  bool complete() const { return total_ == 0 || received_ == total_; }

  std::expected<void, std::string> close() {
    if (::close(file_.release()) != 0) return std::unexpected(os_error_text(errno));
    report(false, true);
    return {};
  }

  bool digest_matches() { return !hashing() || digest_.hex_digest() == request_.sha256; }

 private:
  bool hashing() const { return !request_.sha256.empty(); }
  bool over_limit(std::uint64_t bytes) const {
    return request_.size_limit != 0 && bytes > request_.size_limit;
  }
  std::unexpected<std::string> refuse_too_large() {
    too_large_ = true;
    return std::unexpected(std::string("the body is larger than the limit"));
  }
  void report(bool first, bool last) const {
    if (request_.on_progress) request_.on_progress({received_, total_, first, last});
  }

  const DownloadRequest& request_;
  UniqueFd file_;
  Sha256 digest_;
  std::uint64_t received_ = 0;
  std::uint64_t total_ = 0;
  bool too_large_ = false;
};

}  // namespace

std::expected<void, DownloadFailure> download_to_file(const DownloadRequest& request) {
  using K = DownloadFailureKind;
  BodySink sink(request);
  bool canceled = false;
  const HttpGetHandlers handlers{
      .on_start = [&](std::uint64_t length) { return sink.start(length); },
      .on_piece = [&](std::string_view piece) { return sink.write(piece); },
      .should_stop =
          [&] {
            // The flag latches: once canceled returns true, it is not asked again.
            if (!canceled && request.canceled && request.canceled()) canceled = true;
            return canceled;
          },
  };
  const HttpGetOptions options{.user_agent = request.user_agent,
                               .read_timeout_seconds = static_cast<long>(request.read_timeout.count())};
  auto got = http_get_stream(request.url, options, handlers);
  if (!got) {
    const HttpGetError& error = got.error();
    switch (error.kind) {
      case HttpGetFailure::client: return failure(K::client, error.text);
      case HttpGetFailure::request:
        return failure(K::request, error.text);
      case HttpGetFailure::local:
        // A local failure after the sink refused an oversized body is reported as too_large rather
        // than as a file error.
        return sink.too_large() ? failure(K::too_large) : failure(K::local_file, error.text);
      case HttpGetFailure::stopped: return failure(K::canceled);
      case HttpGetFailure::partway:
        // A body that stopped before its Content-Length is ended_early; any other break keeps the
        // client's text.
        return error.cut_short ? failure(K::ended_early) : failure(K::partway, error.text);
    }
  }
  if (!sink.started()) {
    // When no start was reported, an empty target is made here, so a success still leaves a file.
    if (auto started = sink.start(0); !started) return failure(K::local_file, started.error());
  }
  if (!sink.complete()) return failure(K::ended_early);
  if (auto closed = sink.close(); !closed) return failure(K::local_file, closed.error());
  // The digest is compared only after the file is closed, so a close error wins over a mismatch.
  if (!sink.digest_matches()) return failure(K::digest);
  return {};
}

}  // namespace ardevo
