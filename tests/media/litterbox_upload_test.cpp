/*
 * Tests the blocking image upload against one local HTTP host that is shared by the whole test
 * program. Each test first sets the host's reply with answer(), then calls upload(). It then reads
 * back what reached the host through request_count() and last_request(). form_parts() splits the
 * recorded multipart body so its fields can be checked one by one. Free tests also cover the
 * file-name cleaning and the status-text helpers that the upload uses.
 */
#include "media/litterbox_upload.h"

#include <gtest/gtest.h>

#include "fakes/http_file_server.h"
#include "media_test_support.h"

namespace ardevo::testing {
namespace {

constexpr std::string_view UPLOAD_PATH = "/resources/internals/api.php";

// One local host serves every upload test; each test sets the answer it
// needs.
HttpFileServer& upload_host() {
  // A function-local static, so one server lives for the whole run and keeps its routes and
  // request log from test to test; tests compare counts against a baseline, not against zero.
  static HttpFileServer server;
  return server;
}

std::expected<std::string, std::string> upload(std::span<const std::uint8_t> png,
                                               const std::optional<std::string>& filename_header) {
  return upload_litterbox_blocking(png, filename_header, upload_host().url(UPLOAD_PATH));
}

struct FormPart {
  std::string disposition;
  std::string content_type;
  std::string data;
};

// Splits a multipart/form-data body into its parts, keeping only the Content-Disposition and
// Content-Type headers. For example, the body "--B\r\nContent-Disposition: form-data;
// name=\"time\"\r\n\r\n1h\r\n--B--" yields one part with data "1h". If the request has no
// boundary, or a part has no end, the result is empty or holds only the parts found so far.
std::vector<FormPart> form_parts(const HttpRequest& request) {
  const std::string type = request.header("content-type");
  const auto at = type.find("boundary=");
  if (at == std::string::npos) return {};
  // 9 is the length of "boundary="; everything after it is taken as the boundary, and each
  // delimiter in the body is that text with "--" in front.
  const std::string delimiter = "--" + type.substr(at + 9);
  std::vector<FormPart> parts;
  std::size_t start = request.body.find(delimiter);
  while (start != std::string::npos) {
    start += delimiter.size();
    // A delimiter followed directly by "--" is the closing one, so there are no more parts.
    if (request.body.compare(start, 2, "--") == 0) break;
    const std::size_t head_end = request.body.find("\r\n\r\n", start);
    // A part's data ends just before the CRLF that comes before the next delimiter; that CRLF
    // belongs to the delimiter, not to the data.
    const std::size_t next = request.body.find("\r\n" + delimiter, head_end);
    if (head_end == std::string::npos || next == std::string::npos) break;
    FormPart part;
    std::istringstream head(request.body.substr(start, head_end - start));
    for (std::string line; std::getline(head, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // 21 and 14 are the lengths of the "Content-Disposition: " and "Content-Type: " prefixes.
      if (line.starts_with("Content-Disposition: ")) part.disposition = line.substr(21);
      if (line.starts_with("Content-Type: ")) part.content_type = line.substr(14);
    }
    part.data = request.body.substr(head_end + 4, next - head_end - 4);
    parts.push_back(std::move(part));
    // Skipping the CRLF leaves start on the next delimiter, so the loop's first step can step over
    // it again.
    start = next + 2;
  }
  return parts;
}

// Returns size bytes of filler that begin with the PNG signature; size must be at least the
// signature's eight bytes.
std::vector<std::uint8_t> png_bytes(std::size_t size) {
  std::vector<std::uint8_t> bytes(size, 0x42);
  const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::copy(std::begin(signature), std::end(signature), bytes.begin());
  return bytes;
}

class LitterboxUpload : public MediaTest {
 protected:
  void answer(int status, std::string body) {
    upload_host().serve(std::string(UPLOAD_PATH),
                        HttpRoute{.status = status, .body = std::move(body)});
  }
  std::size_t request_count() const { return upload_host().requests_for(UPLOAD_PATH).size(); }
  // Copies the newest recorded request; call it only after at least one upload has reached the
  // host.
  HttpRequest last_request() const { return upload_host().requests_for(UPLOAD_PATH).back(); }
};

TEST_F(LitterboxUpload, posts_the_three_parts_in_order_and_answers_the_trimmed_address) {
  // The reply is wrapped in CR, LF and spaces, so the expected address proves the answer is
  // trimmed on both ends.
  answer(200, "\r\n  https://litter.example/abc.png \n");
  const auto png = png_bytes(300);
  auto address = upload(png, "../a b.png");
  ASSERT_TRUE(address) << address.error();
  EXPECT_EQ(*address, "https://litter.example/abc.png");

  const HttpRequest request = last_request();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.header("user-agent"), "Ardevo/0.1");
  EXPECT_TRUE(request.header("content-type").starts_with("multipart/form-data; boundary="));
  const auto parts = form_parts(request);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].disposition, "form-data; name=\"reqtype\"");
  EXPECT_EQ(parts[0].data, "fileupload");
  EXPECT_EQ(parts[1].disposition, "form-data; name=\"time\"");
  EXPECT_EQ(parts[1].data, "1h");
  // The slash and the space in "../a b.png" each become '_', while the dots are kept.
  EXPECT_EQ(parts[2].disposition, "form-data; name=\"fileToUpload\"; filename=\".._a_b.png\"");
  EXPECT_EQ(parts[2].content_type, "image/png");
  EXPECT_EQ(parts[2].data, std::string(png.begin(), png.end()));
}

TEST_F(LitterboxUpload, answers_that_are_not_a_successful_address_fail_with_status_and_text) {
  struct Case {
    int status;
    std::string body;
    std::optional<std::string> address;
    std::string message;
  };
  const Case cases[] = {
      {200, "error", std::nullopt, "Litterbox upload failed (200 OK): error"},
      {200, " http:// ", "http://", ""},
      {200, "ftp://host/a.png", std::nullopt, "Litterbox upload failed (200 OK): ftp://host/a.png"},
      {200, "HTTPS://HOST/A.PNG", std::nullopt,
       "Litterbox upload failed (200 OK): HTTPS://HOST/A.PNG"},
      {500, "https://litter.example/a.png\n", std::nullopt,
       "Litterbox upload failed (500 Internal Server Error): https://litter.example/a.png"},
      {404, "  no such page  ", std::nullopt,
       "Litterbox upload failed (404 Not Found): no such page"},
      {201, "https://x/y", "https://x/y", ""},
  };
  for (const auto& c : cases) {
    answer(c.status, c.body);
    auto result = upload(png_bytes(64), "search_1.png");
    if (c.address) {
      ASSERT_TRUE(result) << c.body << ": " << result.error();
      EXPECT_EQ(*result, *c.address);
    } else {
      ASSERT_FALSE(result) << c.body;
      EXPECT_EQ(result.error(), c.message);
    }
  }
}

TEST_F(LitterboxUpload, the_size_limit_is_checked_before_any_traffic) {
  answer(200, "https://litter.example/big.png");
  const std::size_t before = request_count();
  // One byte over the limit is refused before any request is made, as the unchanged count shows;
  // exactly the limit is sent below.
  auto refused = upload(png_bytes(MAX_UPLOAD_BYTES + 1), std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The image is too large. Select a smaller area.");
  EXPECT_EQ(request_count(), before);

  auto empty = upload({}, std::nullopt);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "The image data is empty");
  EXPECT_EQ(request_count(), before);

  auto sent = upload(png_bytes(MAX_UPLOAD_BYTES), std::nullopt);
  ASSERT_TRUE(sent) << sent.error();
  ASSERT_EQ(request_count(), before + 1);
  const auto parts = form_parts(last_request());
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[2].data.size(), MAX_UPLOAD_BYTES);
  // With no filename header, the file part is named capture.png.
  EXPECT_NE(parts[2].disposition.find("filename=\"capture.png\""), std::string::npos);
}

TEST(UploadFileName, keeps_safe_characters_and_falls_back_to_capture_png) {
  // These cases show that the name is trimmed on both ends, that a name empty after trimming falls
  // back to capture.png, and that path, space and wildcard characters become '_'. Any non-ASCII or
  // control character, such as the 0x7F case, makes the whole name fall back rather than being
  // replaced.
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, "capture.png"},
      {"", "capture.png"},
      {"    ", "capture.png"},
      {"\t", "capture.png"},
      {"search_1718000000000.png", "search_1718000000000.png"},
      {"my photo.png", "my_photo.png"},
      {"  padded.png\t", "padded.png"},
      {"../a b.png", ".._a_b.png"},
      {"a/b\\c:d*e?.png", "a_b_c_d_e_.png"},
      {"写真.png", "capture.png"},
      {"a\x7F.png", "capture.png"},
  };
  for (const auto& [header, name] : cases) {
    EXPECT_EQ(upload_file_name(header), name) << header.value_or("<none>");
  }
}

TEST(HttpStatusText, gives_the_code_and_its_reason_phrase) {
  const std::pair<long, const char*> cases[] = {
      {200, "200 OK"},
      {404, "404 Not Found"},
      {413, "413 Payload Too Large"},
      {500, "500 Internal Server Error"},
      {503, "503 Service Unavailable"},
      {599, "599 <unknown status code>"},
      {299, "299 <unknown status code>"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(http_status_text(code), text);
}

}  // namespace
}  // namespace ardevo::testing
