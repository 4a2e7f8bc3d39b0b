#include "media/litterbox_upload.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "core/utf8_text.h"
#include "media/media_messages.h"

namespace ardevo {
namespace {

// Covers the whole transfer, from connecting through reading the response.
constexpr long UPLOAD_TIME_LIMIT_MS = 60'000;
constexpr const char* USER_AGENT = "Ardevo/0.1";
// Used whenever the header is missing, holds a byte outside visible ASCII or tab, or is blank.
constexpr const char* FALLBACK_NAME = "capture.png";

// The deleters let unique_ptr release each libcurl object with its matching free call.
struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MimeDeleter {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MimeHandle = std::unique_ptr<curl_mime, MimeDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

void init_curl_once() {
  static std::once_flag once;
  // curl_global_init must run once before easy handles are used, and call_once makes that hold
  // even when uploads start on several threads at once.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_visible_ascii_or_tab(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

// libcurl treats a return value other than size × count as an error and stops the transfer, so the
// full count is always returned.
std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* sink) {
  static_cast<std::string*>(sink)->append(data, size * count);
  return size * count;
}

std::string curl_error_text(CURLcode code, const char* detail) {
  // libcurl fills the error buffer only for some failures; an empty buffer falls back to the
  // generic text for the code.
  return detail[0] != '\0' ? std::string(detail) : std::string(curl_easy_strerror(code));
}

struct ReasonPhrase {
  long code;
  std::string_view phrase;
};

// Searched front to back by http_status_text; a code not listed here, such as 306 or 599, gets the
// unknown marker.
constexpr ReasonPhrase REASON_PHRASES[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

}  // namespace

std::string upload_file_name(const std::optional<std::string>& header) {
  if (!header) return FALLBACK_NAME;
  // A single byte outside the allowed set rejects the whole header, so a name with raw UTF-8 falls
  // back to the default rather than being partly cleaned.
  for (char c : *header) {
    if (!is_visible_ascii_or_tab(c)) return FALLBACK_NAME;
  }
  const std::string_view stripped = trim_unicode_whitespace(*header);
  if (stripped.empty()) return FALLBACK_NAME;
  std::string name(stripped);
  // Every remaining byte other than letters, digits, '-', '.' and '_' becomes '_': "my pic
  // (1).png" becomes "my_pic__1_.png".
  for (char& c : name) {
    if (!is_name_char(c)) c = '_';
  }
  return name;
}

std::string http_status_text(long code) {
  // For example, 404 gives "404 Not Found"; 0, which means no response arrived, gives "0 <unknown
  // status code>".
  std::string text = std::to_string(code) + " ";
  for (const auto& [known, phrase] : REASON_PHRASES) {
    if (known == code) return text + std::string(phrase);
  }
  return text + "<unknown status code>";
}

std::expected<std::string, std::string> upload_litterbox_blocking(
    std::span<const std::uint8_t> png, const std::optional<std::string>& filename_header,
    const std::string& endpoint) {
  if (png.empty()) return std::unexpected(text(media_text::IMAGE_DATA_EMPTY));
  // The limit is 12 MiB (12 × 1,048,576 bytes) and the check comes before any libcurl work.
  if (png.size() > MAX_UPLOAD_BYTES) return std::unexpected(text(media_text::UPLOAD_IMAGE_TOO_LARGE));
  const std::string file_name = upload_file_name(filename_header);

  init_curl_once();
  // The form belongs to a client handle in libcurl, so the client comes first.
  EasyHandle easy(curl_easy_init());
  if (!easy) return std::unexpected(text(media_text::HTTP_CLIENT_FAILED, "curl_easy_init failed"));

  // curl_mime_init takes the easy handle, which is why the handle is created first.
  MimeHandle form(curl_mime_init(easy.get()));
  if (!form) return std::unexpected(text(media_text::UPLOAD_PART_FAILED, "curl_mime_init failed"));
  // Adds one plain text part with a given name; the value is a C string, so CURL_ZERO_TERMINATED
  // lets libcurl find its length.
  auto add_text_field = [&](const char* name, const char* value) {
    curl_mimepart* part = curl_mime_addpart(form.get());
    return part && curl_mime_name(part, name) == CURLE_OK &&
           curl_mime_data(part, value, CURL_ZERO_TERMINATED) == CURLE_OK;
  };
  // The form asks for a file upload that is kept for one hour.
  if (!add_text_field("reqtype", "fileupload") || !add_text_field("time", "1h")) {
    return std::unexpected(text(media_text::UPLOAD_PART_FAILED, "curl_mime_addpart failed"));
  }
  curl_mimepart* file_part = curl_mime_addpart(form.get());
  if (!file_part)
    return std::unexpected(text(media_text::UPLOAD_PART_FAILED, "curl_mime_addpart failed"));
  // All four calls in the braced list run, in order, before the loop looks at any result; only the
  // first failure found is reported.
  for (CURLcode code :
       {curl_mime_name(file_part, "fileToUpload"),
        curl_mime_data(file_part, reinterpret_cast<const char*>(png.data()), png.size()),
        curl_mime_filename(file_part, file_name.c_str()), curl_mime_type(file_part, "image/png")}) {
    if (code != CURLE_OK)
      return std::unexpected(text(media_text::UPLOAD_PART_FAILED, curl_easy_strerror(code)));
  }

  // An empty "Expect:" stops libcurl from waiting for "100 Continue" first.
  HeaderList headers(curl_slist_append(nullptr, "Expect:"));
  std::string body;
  // Zeroed so that curl_error_text can tell "no detail" from a message libcurl wrote.
  char error_detail[CURL_ERROR_SIZE] = {};
  CURL* handle = easy.get();
  // As with the form parts, every option is set before any result is checked. PROTOCOLS_STR limits
  // the transfer to http and https, and NOSIGNAL keeps the timeout from relying on signals in a
  // threaded program.
  for (CURLcode code : {curl_easy_setopt(handle, CURLOPT_URL, endpoint.c_str()),
                        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https"),
                        curl_easy_setopt(handle, CURLOPT_MIMEPOST, form.get()),
                        curl_easy_setopt(handle, CURLOPT_USERAGENT, USER_AGENT),
                        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, UPLOAD_TIME_LIMIT_MS),
                        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L),
                        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get()),
                        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect_body),
                        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body),
                        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_detail)}) {
    if (code != CURLE_OK)
      return std::unexpected(text(media_text::HTTP_CLIENT_FAILED, curl_easy_strerror(code)));
  }

  const CURLcode result = curl_easy_perform(handle);
  long status = 0;
  // status stays 0 when no response line was received, and the check below relies on that.
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  if (result != CURLE_OK) {
    const std::string cause = curl_error_text(result, error_detail);
    // Once the status line has arrived, what failed was reading the body.
    if (status != 0) return std::unexpected(text(media_text::UPLOAD_RESPONSE_UNREADABLE, cause));
    return std::unexpected(text(media_text::UPLOAD_REQUEST_FAILED, cause));
  }

  // The body is made valid UTF-8 before trimming so that the returned address and the error text
  // are always valid text.
  const std::string text = to_valid_utf8(body);
  const std::string_view stripped = trim_unicode_whitespace(text);
  // A 2xx status with a body that is not an address, such as an error page, still counts as
  // rejected.
  if (status >= 200 && status <= 299 &&
      (stripped.starts_with("https://") || stripped.starts_with("http://"))) {
    return std::string(stripped);
  }
  // The rejection carries both the status text and the trimmed body, so the server's own complaint
  // reaches the user.
  return std::unexpected(media_text::upload_rejected(http_status_text(status), stripped));
}

}  // namespace ardevo
