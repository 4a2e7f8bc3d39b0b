#include "ffmpeg/archive_download.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "core/ascii.h"
#include "core/handles.h"
#include "core/messages.h"
#include "ffmpeg/ffmpeg_messages.h"
#include "ffmpeg/progress.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
namespace msg = ffmpeg_messages;

constexpr long kConnectTimeoutSeconds = 30;
// The longest wait for the next piece of data; the whole transfer has no limit.
constexpr long kReadTimeoutSeconds = 60;
constexpr int kMaxRedirects = 10;
constexpr const char* kUserAgent = "Ardevo";

struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

struct DigestDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestDeleter>;

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return std::nullopt;
  CurlText owned(text);
  return std::string(text);
}

CurlUrl parse_url(std::string_view text) {
  CurlUrl url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) {
    return nullptr;
  }
  return url;
}

bool is_loopback_host(std::string host) {
  if (host == "localhost") return true;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  return false;
}

std::string hex_of(const unsigned char* bytes, unsigned length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < length; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0xF];
  }
  return hex;
}

// The state of one GET, across the hops of its redirects.
struct Transfer {
  CURL* handle = nullptr;
  fs::path archive;
  std::string current_url;

  // Per response.
  std::string location;
  bool redirect = false;
  std::string next_url;
  long error_status = 0;

  // Set once the final response's headers have arrived.
  bool body_started = false;
  UniqueFd file;
  std::optional<std::string> local_error;  // file creation or write, system text
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;
  ProgressThrottle throttle{ProgressThrottle::Clock::now()};
  DigestContext digest;

  void report() { report_ffmpeg_progress({"download", downloaded, total}); }

  // Called when a response's header block is complete; false aborts.
  bool on_headers_complete() {
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) {  // an interim answer; the real one follows
      location.clear();
      return true;
    }
    if (status >= 400) {
      error_status = status;
      return false;
    }
    if (status >= 300 && status < 400 && !location.empty()) {
      redirect = true;
      CurlUrl base = parse_url(current_url);
      if (base && curl_url_set(base.get(), CURLUPART_URL, location.c_str(), 0) == CURLUE_OK) {
        next_url = url_part(base.get(), CURLUPART_URL).value_or("");
      }
      return false;  // the redirect's own body is not wanted
    }
    return start_body();
  }

  bool start_body() {
    curl_off_t length = -1;
    curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    total = length > 0 ? static_cast<std::uint64_t>(length) : 0;
    const int fd = ::open(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      local_error = msg::system_error_text({errno, std::system_category()});
      return false;
    }
    file = UniqueFd(fd);
    body_started = true;
    throttle = ProgressThrottle(ProgressThrottle::Clock::now());
    report();
    return true;
  }

  bool write_piece(const char* data, std::size_t size) {
    if (!body_started) return true;
    std::size_t written = 0;
    while (written < size) {
      const ssize_t n = ::write(file.get(), data + written, size - written);
      if (n < 0) {
        if (errno == EINTR) continue;
        local_error = msg::system_error_text({errno, std::system_category()});
        return false;
      }
      written += static_cast<std::size_t>(n);
    }
    if (digest) EVP_DigestUpdate(digest.get(), data, size);
    downloaded += size;
    if (throttle.due(ProgressThrottle::Clock::now())) report();
    return true;
  }
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  std::string_view line(data, length);
  if (line == "\r\n" || line == "\n") {
    return transfer.on_headers_complete() ? length : 0;
  }
  const auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    if (equals_ignoring_ascii_case(line.substr(0, colon), "location")) {
      std::string_view value = line.substr(colon + 1);
      const auto first = value.find_first_not_of(" \t");
      const auto last = value.find_last_not_of(" \t\r\n");
      transfer.location =
          first == std::string_view::npos ? "" : std::string(value.substr(first, last - first + 1));
    }
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  return transfer.write_piece(data, size * count) ? size * count : 0;
}

}  // namespace

bool is_allowed_download_url(std::string_view text) {
  CurlUrl url = parse_url(text);
  if (!url) return false;
  auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  if (!scheme) return false;
  if (*scheme == "https") return true;
  if (*scheme != "http") return false;
  auto host = url_part(url.get(), CURLUPART_HOST);
  return host && is_loopback_host(*host);
}

std::string archive_name_of(std::string_view text) {
  CurlUrl url = parse_url(text);
  if (!url) return {};
  auto path = url_part(url.get(), CURLUPART_PATH);
  if (!path) return {};
  std::string name = path->substr(path->rfind('/') + 1);
  if (name == "." || name == "..") return {};
  return name;
}

std::expected<void, std::string> download_ffmpeg_archive(const FfmpegSource& source,
                                                         const fs::path& archive) {
  init_curl_once();
  CurlEasy handle(curl_easy_init());
  if (!handle) return std::unexpected(std::string("Couldn't create an HTTP client"));

  Transfer transfer;
  transfer.handle = handle.get();
  transfer.archive = archive;
  if (!source.sha256.empty()) {
    transfer.digest.reset(EVP_MD_CTX_new());
    if (!transfer.digest || EVP_DigestInit_ex(transfer.digest.get(), EVP_sha256(), nullptr) != 1) {
      return std::unexpected(std::string("Couldn't start a SHA-256 digest"));
    }
  }

  char error_text[CURL_ERROR_SIZE] = {};
  CURL* curl = handle.get();
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kReadTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  // Redirects are followed here, one hop at a time, so each target passes
  // the same address check as the first.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

  auto failed = [](std::string_view cause) {
    return std::unexpected(with_cause(msg::kDownloadFailed, cause));
  };

  std::string url = source.url;
  for (int redirects = 0;; ++redirects) {
    if (!is_allowed_download_url(url)) {
      return failed("only https addresses are downloaded: " + url);
    }
    transfer.current_url = url;
    transfer.location.clear();
    transfer.redirect = false;
    transfer.next_url.clear();
    error_text[0] = '\0';
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    const CURLcode code = curl_easy_perform(curl);

    if (transfer.local_error) return std::unexpected(*transfer.local_error);
    if (transfer.error_status != 0) {
      return failed("The requested URL returned error: " + std::to_string(transfer.error_status));
    }
    if (transfer.redirect) {
      if (transfer.next_url.empty()) return failed("the redirect's address is not valid");
      if (redirects == kMaxRedirects) return failed(curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS));
      url = transfer.next_url;
      continue;
    }
    if (code != CURLE_OK) {
      const std::string cause = error_text[0] ? error_text : curl_easy_strerror(code);
      if (!transfer.body_started) return failed(cause);
      if (code == CURLE_PARTIAL_FILE && transfer.total != 0 &&
          transfer.downloaded < transfer.total) {
        return std::unexpected(std::string(msg::kDownloadEndedEarly));
      }
      return std::unexpected(with_cause(msg::kDownloadFailedPartway, cause));
    }
    break;
  }

  if (!transfer.body_started && !transfer.start_body()) {
    return std::unexpected(transfer.local_error.value_or(std::string(msg::kDownloadFailed)));
  }
  if (transfer.total != 0 && transfer.downloaded < transfer.total) {
    return std::unexpected(std::string(msg::kDownloadEndedEarly));
  }
  transfer.report();
  if (auto error = transfer.file.close()) return std::unexpected(msg::system_error_text(error));

  if (transfer.digest) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_DigestFinal_ex(transfer.digest.get(), digest, &length);
    if (hex_of(digest, length) != source.sha256) {
      return std::unexpected(std::string(msg::kDigestMismatch));
    }
  }
  return {};
}

}  // namespace ardevo
