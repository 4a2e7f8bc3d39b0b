/*
 * Keeps one random secret for the caption bridge and says where its browser extension lives.
 * load_or_create_bridge_token reads the token file in a folder and reuses it when it is valid
 * UTF-8 and at least BRIDGE_TOKEN_MIN_BYTES long after trimming. Otherwise it makes a fresh token
 * with make_bridge_token and writes it back, readable by the owner only. bridge_info_json then
 * packs the token, the port and the folder from locate_extension_dir into one object.
 */
#include "live_translate/bridge_token.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "core/handles.h"
#include "core/utf8_text.h"
#include "platform/folders.h"

namespace ardevo::live {
namespace {

namespace fs = std::filesystem;

// A file left readable by others by an older run or by hand is narrowed to
// its owner when it is read, not only when a new token is written.
std::optional<std::string> read_token_file(const fs::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  struct stat info {};
  // fstat runs on the descriptor already open, so the checked file is the one read; directories
  // and devices are refused.
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if ((info.st_mode & 0777) != 0600) ::fchmod(fd.get(), 0600);
  std::string content;
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    content.append(buffer.data(), static_cast<std::size_t>(n));
  }
  // Invalid UTF-8 is refused rather than repaired, so a damaged file leads to a fresh token.
  if (!is_valid_utf8(content)) return std::nullopt;
  return std::string(trim_unicode_whitespace(content));
}

// Errors are dropped: the token is used for this session all the same.
void save_token(const fs::path& folder, const std::string& token) {
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  const fs::path file = folder / BRIDGE_TOKEN_FILE;
  // O_NOFOLLOW refuses a symbolic link at the token path. O_TRUNC drops any longer old content,
  // and 0600 applies only on creation.
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return;
  // A file left by an older run keeps no wider mode than a new one.
  ::fchmod(fd.get(), 0600);
  std::size_t written = 0;
  while (written < token.size()) {
    const ssize_t n = ::write(fd.get(), token.data() + written, token.size() - written);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write would loop forever, so it ends the save like an error, possibly leaving a
    // partial token.
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::string make_bridge_token() {
  std::array<unsigned char, 32> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom may return fewer bytes than asked, so the loop fills the rest. With flags 0 it
    // waits until the system pool is ready.
    const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw std::runtime_error("getrandom failed");
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char HEX[] = "0123456789abcdef";
  std::string token;
  token.reserve(bytes.size() * 2);
  // Each byte becomes two digits, high nibble first: 0xA7 gives "a7", so 32 bytes give 64
  // characters.
  for (unsigned char byte : bytes) {
    token += HEX[byte >> 4];
    token += HEX[byte & 0x0F];
  }
  return token;
}

std::string load_or_create_bridge_token(const std::optional<fs::path>& folder) {
  if (folder) {
    // The size is counted after trimming: a file holding 20 characters is replaced by a new token.
    if (auto kept = read_token_file(*folder / BRIDGE_TOKEN_FILE); kept && kept->size() >= BRIDGE_TOKEN_MIN_BYTES) {
      return *kept;
    }
  }
  std::string token = make_bridge_token();
  if (folder) save_token(*folder, token);
  return token;
}

// When app_config_dir gives no folder, every call returns a new token that is not saved.
std::string load_or_create_bridge_token() { return load_or_create_bridge_token(app_config_dir()); }

std::vector<fs::path> extension_dir_candidates() {
  std::vector<fs::path> candidates;
  if (auto folder = executable_folder()) candidates.push_back(*folder / "extension");
  return candidates;
}

std::optional<std::string> locate_extension_dir(const std::vector<fs::path>& candidates) {
  for (const fs::path& candidate : candidates) {
    std::error_code error;
    if (!fs::is_regular_file(candidate / "manifest.json", error) || error) continue;
    fs::path canonical = fs::canonical(candidate, error);
    // If canonicalisation fails, the path as given is used instead.
    return to_valid_utf8((error ? candidate : canonical).string());
  }
  return std::nullopt;
}

nlohmann::ordered_json bridge_info_json(const std::string& token, const std::optional<std::string>& extension_dir) {
  nlohmann::ordered_json info;
  info["token"] = token;
  info["port"] = CAPTION_BRIDGE_PORT;
  // A missing folder becomes JSON null rather than an absent key, so all three keys are always
  // present, in this order.
  info["extensionDir"] = extension_dir ? nlohmann::ordered_json(*extension_dir) : nlohmann::ordered_json(nullptr);
  return info;
}

}  // namespace ardevo::live
