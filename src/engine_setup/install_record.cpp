#include "engine_setup/install_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "engine_setup/file_copy.h"
#include "engine_setup/messages.h"
#include "files/file_io.h"
#include "core/ascii.h"
#include "core/json_depth.h"
#include "core/utf8_text.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
namespace msg = engine_messages;

// A record is a few hundred bytes of paths; 4 MiB leaves room for any real
// one while a file that is far larger, or never ends, is not taken in whole.
constexpr std::size_t MAX_RECORD_BYTES = 4 << 20;

std::vector<std::string> stored_pieces(std::string_view text) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : text) {
    if (c == '/' || c == '\\') {
      if (!piece.empty()) pieces.push_back(std::move(piece));
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

bool is_existing_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// The record's member as text; none when the record is not an object or the
// member is missing or not a string.
std::optional<std::string> text_member(const nlohmann::json& record, const char* key) {
  if (!record.is_object()) return std::nullopt;
  auto found = record.find(key);
  if (found == record.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// A stored path as text; none as for text_member, and none when it holds a
// NUL, which no path can (the system would read it cut short at the NUL).
std::optional<std::string> path_member(const nlohmann::json& record, const char* key) {
  auto text = text_member(record, key);
  if (text && text->find('\0') != std::string::npos) return std::nullopt;
  return text;
}

// The bytes of a stored record. Records are read on the main thread at every
// status query, so only a regular file is read, opened so that a FIFO or a
// device cannot block, and never more than MAX_RECORD_BYTES of it. Links are
// followed: a record may be a link to a file elsewhere.
std::expected<std::string, std::string> read_record_text(const fs::path& path) {
  auto bytes = read_file_limited(path.native(), MAX_RECORD_BYTES);
  if (bytes) return std::string(bytes->begin(), bytes->end());
  if (bytes.error().not_regular) return std::unexpected(std::string("not a regular file"));
  if (bytes.error().too_large) {
    return std::unexpected("larger than " + std::to_string(MAX_RECORD_BYTES) + " bytes");
  }
  return std::unexpected(msg::os_error_text(bytes.error().error_number));
}

}  // namespace

std::string installation_json_text(const nlohmann::json& record) {
  std::string out = "{\n";
  bool first = true;
  for (const auto& [key, value] : record.items()) {  // nlohmann::json keeps keys sorted
    if (!first) out += ",\n";
    first = false;
    out += "  " + nlohmann::json(key).dump() + ": " +
           value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  out += "\n}";
  return out;
}

std::expected<void, std::string> write_installation_json(const nlohmann::json& record,
                                                         const fs::path& target) {
  const std::string text = installation_json_text(record);
  const fs::path part = part_file_of(target);
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(msg::os_error_text(errno));
  std::size_t written = 0;
  int error = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(part.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(part.c_str());
    return std::unexpected(msg::os_error_text(error));
  }
  return {};
}

std::expected<nlohmann::json, std::string> read_json_file(const fs::path& path) {
  auto text = read_record_text(path);
  if (!text) return std::unexpected(std::move(text.error()));
  // The JSON reader would skip a byte-order mark; a record never has one.
  if (text->starts_with("\xEF\xBB\xBF")) return std::unexpected(std::string("unexpected byte-order mark"));
  if (json_nests_deeper_than(*text)) return std::unexpected(json_too_deep_reason());
  auto parsed = nlohmann::json::parse(*text, nullptr, false);
  if (parsed.is_discarded()) return std::unexpected(std::string("not valid JSON"));
  return parsed;
}

fs::path canonicalize_plain(const fs::path& root, const std::string& stored) {
  std::string_view text = stored;
  while (text.starts_with("\\\\?\\")) text.remove_prefix(4);
  const auto pieces = stored_pieces(text);
  for (std::size_t i = pieces.size(); i-- > 0;) {
    if (!equals_ignoring_ascii_case(pieces[i], "data")) continue;
    fs::path candidate = root;
    bool stays_below = true;
    for (std::size_t j = i; j < pieces.size(); ++j) {
      if (pieces[j] == ".." || pieces[j] == ".") stays_below = false;
      candidate /= pieces[j];
    }
    std::error_code error;
    if (stays_below && fs::exists(candidate, error)) return candidate;
    break;
  }
  return fs::path(std::string(text));
}

std::expected<EngineInstallation, std::string> read_engine_installation(const fs::path& folder) {
  auto translation = read_json_file(folder / engine_layout::TRANSLATION_RECORD);
  if (!translation) return std::unexpected(msg::text(msg::TRANSLATION_NOT_SET_UP));
  auto speech_document = read_json_file(folder / engine_layout::SPEECH_RECORD);
  if (!speech_document) return std::unexpected(msg::text(msg::SPEECH_NOT_SET_UP));
  const nlohmann::json& speech =
      speech_document->is_object() && speech_document->contains("installation")
          ? (*speech_document)["installation"]
          : *speech_document;

  const auto llama_server = path_member(*translation, "llama_server");
  const auto executable = path_member(speech, "executable");
  const auto model = path_member(speech, "model");
  const auto model_path = path_member(*translation, "model_path");
  const auto template_path = path_member(*translation, "template_path");
  if (!llama_server || !executable || !model || !model_path || !template_path) {
    return std::unexpected(msg::text(msg::RECORD_UNREADABLE));
  }
  EngineInstallation installation{
      .llama_server = canonicalize_plain(folder, *llama_server),
      .model_path = canonicalize_plain(folder, *model_path),
      .template_path = canonicalize_plain(folder, *template_path),
      .speech = {canonicalize_plain(folder, *executable), canonicalize_plain(folder, *model)},
      .use_gpu = false,
  };
  if (auto backend = text_member(*translation, "backend")) {
    installation.use_gpu = !equals_ignoring_ascii_case(*backend, "cpu");
  }
  for (const fs::path* path : {&installation.llama_server, &installation.model_path,
                               &installation.template_path, &installation.speech.executable,
                               &installation.speech.model}) {
    if (!is_existing_file(*path)) {
      return std::unexpected(msg::text(msg::FILE_MISSING, to_valid_utf8(path->string())));
    }
  }
  return installation;
}

std::expected<UnpackedTree::File, std::string> locate_installed_file(UnpackedTree& tree,
                                                                     std::string_view name,
                                                                     const std::atomic<bool>& cancel) {
  auto found = tree.first_file(
      [name](const std::string& file_name) {
        return is_valid_utf8(file_name) && equals_ignoring_ascii_case(file_name, name);
      },
      cancel);
  if (!found) return std::unexpected(msg::text(msg::CANCELLED));
  if (!*found) return std::unexpected(std::string(name) + msg::text(msg::NAME_NOT_FOUND));
  return std::move(**found);
}

}  // namespace ardevo
