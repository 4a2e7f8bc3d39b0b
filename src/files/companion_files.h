// The small text files around a media file (X.txt, X.srt, X.ja.srt), text
// files handed to the system's default program, and CSV exports.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ardevo {

class Shell;

struct SidecarText {
  bool found = false;
  std::string text;
};

// A path whose file name has the extension "srt" or "txt" in any case.
bool is_sidecar_text_path(std::string_view path);

std::expected<SidecarText, std::string> read_sidecar_text(std::string_view path);
// The answer of read_sidecar_text: {found, text}.
nlohmann::ordered_json sidecar_text_json(const SidecarText& sidecar);
// Stores the text as UTF-8 without mark, with LF line breaks.
std::expected<void, std::string> write_sidecar_text(std::string_view path, std::string_view contents);

// Opens an existing .txt file with the system's default program.
std::expected<void, std::string> open_text_file(Shell& shell, std::string_view path);

// The file name a temporary text is stored under: trimmed, with path and
// reserved characters replaced by "_", "note.txt" when empty.
std::string temporary_file_name(std::string_view requested);
// Whether a temporary file of this name may be handed to the default
// program: only plain-text kinds, never something a desktop would run.
bool is_openable_temporary_name(std::string_view name);

// Writes `contents` into a private temporary folder under `temp_root` and
// opens it with the system's default program.
std::expected<void, std::string> open_temp_text_file(Shell& shell,
                                                     const std::filesystem::path& temp_root,
                                                     std::string_view contents,
                                                     std::string_view filename);

// Writes a CSV file as UTF-8 with mark and CR LF line breaks.
std::expected<void, std::string> write_csv_file(std::string_view path, std::string_view contents);

// A file:// URI for a local path.
std::string file_uri_for(std::string_view path);

}  // namespace ardevo
