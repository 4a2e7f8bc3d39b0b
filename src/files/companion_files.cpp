#include "files/companion_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>

#include <glib.h>

#include "core/ascii.h"
#include "core/file_checks.h"
#include "core/handles.h"
#include "core/path_parts.h"
#include "core/utf8_text.h"
#include "files/file_io.h"
#include "files/files.h"
#include "files/media_kind.h"
#include "files/messages.h"
#include "files/text_encoding.h"
#include "files/text_files.h"
#include "shell/shell.h"

namespace ardevo {

namespace msg = files_messages;

namespace {

// Kinds that every desktop opens in a viewer or editor, never runs.
constexpr std::array<std::string_view, 9> PLAIN_TEXT_KINDS = {"txt", "text", "md",  "log", "csv",
                                                             "tsv", "ics",  "srt", "vtt"};

// Only the last path component's extension is compared, ignoring ASCII case: "Clip.SRT" matches
// "srt". A path with no last component or no extension gives false.
bool has_extension_of(std::string_view path, std::string_view wanted) {
  const auto name = last_component(path);
  if (!name) return false;
  const auto extension = extension_of_name(*name);
  return extension && equals_ignoring_ascii_case(*extension, wanted);
}

// Frees the string g_filename_to_uri allocates, when the unique_ptr in file_uri_for goes out of
// scope.
struct GFreeDeleter {
  void operator()(gchar* text) const { g_free(text); }
};

// The program's own sub-folder of the private temporary folder: made 0700,
// and refused when it is a link or someone else's.
std::expected<UniqueFd, int> open_temporary_folder(const std::filesystem::path& temp_root) {
  // An empty root is refused before any open, with ENOENT as the reported cause.
  if (temp_root.empty()) return std::unexpected(ENOENT);
  UniqueFd root(::open(temp_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root) return std::unexpected(errno);
  // EEXIST is accepted so later calls reuse the folder. An existing folder may not be 0700, so its
  // owner and mode are checked after opening rather than trusted from mkdirat.
  if (::mkdirat(root.get(), "ardevo", 0700) != 0 && errno != EEXIST) return std::unexpected(errno);
  // The folder is opened relative to the root descriptor with O_NOFOLLOW, so a link named "ardevo"
  // fails here and is not followed. The descriptor that is checked is the one later written into.
  UniqueFd folder(::openat(root.get(), "ardevo", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) return std::unexpected(errno);
  struct stat info{};
  if (::fstat(folder.get(), &info) != 0) return std::unexpected(errno);
  // The folder must belong to the current user and have no group or other bits: mode 0755 gives
  // 0755 & 077 = 055, which is refused with EPERM.
  if (info.st_uid != ::getuid() || (info.st_mode & 077) != 0) return std::unexpected(EPERM);
  return folder;
}

}  // namespace

// Used as the gate of both sidecar read and write, so no other extension can be read or
// overwritten through them.
bool is_sidecar_text_path(std::string_view path) {
  return has_extension_of(path, "srt") || has_extension_of(path, "txt");
}

// A well-named path whose file is missing is not an error: it gives found = false and empty text.
// A read larger than TEXT_FILE_LIMIT is told apart from an OS error.
std::expected<SidecarText, std::string> read_sidecar_text(std::string_view path) {
  if (!is_sidecar_text_path(path)) return std::unexpected(msg::text(msg::CANNOT_READ_TEXT_FILE));
  if (!is_existing_regular_file(path)) return SidecarText{};
  auto bytes = read_file_limited(path, TEXT_FILE_LIMIT);
  if (!bytes) {
    if (bytes.error().too_large) return std::unexpected(msg::text(msg::TEXT_FILE_TOO_LARGE));
    return std::unexpected(
        msg::text(msg::CANNOT_READ_TEXT_FILE, msg::os_error_text(bytes.error().error_number)));
  }
  // The bytes are decoded by decode_text_bytes and then normalized, so a stored CR LF file reaches
  // the page with LF only.
  return SidecarText{true, normalize_newlines_to_lf(decode_text_bytes(*bytes))};
}

std::expected<void, std::string> write_sidecar_text(std::string_view path,
                                                    std::string_view contents) {
  if (!is_sidecar_text_path(path)) return std::unexpected(msg::text(msg::CANNOT_SAVE_TEXT_FILE));
  // The parent folder must already exist. A path with no parent part skips this check.
  if (const auto folder = parent_part(path); folder && !is_existing_folder(*folder)) {
    return std::unexpected(msg::text(msg::DESTINATION_FOLDER_MISSING));
  }
  const std::string text = normalize_newlines_to_lf(contents);
  // The limit is checked after normalizing, so CR LF input that shrinks to fit under
  // TEXT_FILE_LIMIT is accepted.
  if (text.size() > TEXT_FILE_LIMIT) return std::unexpected(msg::text(msg::TEXT_FILE_TOO_LARGE));
  if (auto written = write_file_replacing(path, text); !written) {
    return std::unexpected(msg::text(msg::CANNOT_SAVE_TEXT_FILE, msg::os_error_text(written.error())));
  }
  return {};
}

// A relative path is made absolute against the working folder, because g_filename_to_uri needs an
// absolute name. When no URI comes back, the result is an empty string.
std::string file_uri_for(std::string_view path) {
  std::string absolute(path);
  if (!absolute.starts_with('/')) {
    std::error_code ignored;
    absolute = std::filesystem::absolute(absolute, ignored).string();
  }
  std::unique_ptr<gchar, GFreeDeleter> uri(g_filename_to_uri(absolute.c_str(), nullptr, nullptr));
  return uri ? std::string(uri.get()) : std::string();
}

std::expected<void, std::string> open_text_file(Shell& shell, std::string_view path) {
  // Paths that is_text_file_path rejects are reported as not found, and nothing is opened.
  if (!is_text_file_path(path)) return std::unexpected(msg::text(msg::TEXT_FILE_NOT_FOUND));
  if (auto opened = shell.open_with_system(file_uri_for(path)); !opened) {
    return std::unexpected(msg::text(msg::CANNOT_OPEN_FILE, opened.error()));
  }
  return {};
}

// Each byte of the trimmed name is tested on its own. Bytes of multi-byte UTF-8 characters are
// never ASCII reserved characters, so they pass unchanged, while "a/b:c.txt" becomes "a_b_c.txt".
std::string temporary_file_name(std::string_view requested) {
  std::string name;
  for (char c : trim_unicode_whitespace(requested)) {
    constexpr std::string_view reserved = "/\\*:?\"<>|";
    name += reserved.find(c) == std::string_view::npos ? c : '_';
  }
  return name.empty() ? std::string("note.txt") : name;
}

// A name with no extension fails. "note.TXT" passes and "run.sh" fails.
bool is_openable_temporary_name(std::string_view name) {
  const auto extension = extension_of_name(name);
  return extension && std::any_of(PLAIN_TEXT_KINDS.begin(), PLAIN_TEXT_KINDS.end(),
                                  [&](std::string_view kind) {
                                    return equals_ignoring_ascii_case(*extension, kind);
                                  });
}

std::expected<void, std::string> open_temp_text_file(Shell& shell,
                                                     const std::filesystem::path& temp_root,
                                                     std::string_view contents,
                                                     std::string_view filename) {
  const std::string name = temporary_file_name(filename);
  // The file goes to the default program: a name that would make it run
  // something is refused before anything is written.
  if (!is_openable_temporary_name(name)) {
    return std::unexpected(msg::text(msg::CANNOT_OPEN_FILE, msg::text(msg::TEMP_KIND_REFUSED)));
  }
  auto folder = open_temporary_folder(temp_root);
  if (!folder) {
    return std::unexpected(msg::text(msg::CANNOT_CREATE_TEMP_FOLDER, msg::os_error_text(folder.error())));
  }
  {
    // Created relative to the checked folder with O_NOFOLLOW, so a link planted under this name
    // makes the open fail. O_TRUNC replaces an earlier note of the same name, and a new file gets
    // mode 0600.
    UniqueFd file(::openat(folder->get(), name.c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) {
      return std::unexpected(msg::text(msg::CANNOT_WRITE_TEMP_FILE, msg::os_error_text(errno)));
    }
    std::string_view rest = contents;
    // write may store fewer bytes than asked, so the loop drops what was written and retries the
    // rest, restarting after EINTR.
    while (!rest.empty()) {
      const ssize_t written = ::write(file.get(), rest.data(), rest.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(msg::text(msg::CANNOT_WRITE_TEMP_FILE, msg::os_error_text(errno)));
      }
      rest.remove_prefix(static_cast<std::size_t>(written));
    }
  }
  // The inner scope has already closed the descriptor, so the file is complete before the default
  // program starts. The path is rebuilt from the root for the URI.
  const std::string path = (temp_root / "ardevo" / name).string();
  if (auto opened = shell.open_with_system(file_uri_for(path)); !opened) {
    return std::unexpected(msg::text(msg::CANNOT_OPEN_FILE, opened.error()));
  }
  return {};
}

std::expected<void, std::string> write_csv_file(std::string_view path, std::string_view contents) {
  // Only a .csv name in any ASCII case is written. Anything else gets the save-as-CSV message.
  if (!has_extension_of(path, "csv")) return std::unexpected(msg::text(msg::SAVE_AS_CSV));
  // CR LF is first reduced to LF and every LF then becomes CR LF, so mixed breaks never double:
  // "a\r\nb\n" becomes "a\nb\n" and then "a\r\nb\r\n", with the UTF-8 mark in front.
  const std::string bytes =
      "\xEF\xBB\xBF" + replace_ascii_char(replace_crlf_with_lf(contents), '\n', "\r\n");
  if (auto written = write_file_replacing(path, bytes); !written) {
    return std::unexpected(msg::text(msg::CANNOT_SAVE_FILE, msg::os_error_text(written.error())));
  }
  return {};
}

nlohmann::ordered_json sidecar_text_json(const SidecarText& sidecar) {
  return {{"found", sidecar.found}, {"text", sidecar.text}};
}

}  // namespace ardevo
