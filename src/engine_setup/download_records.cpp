/*
 * Reads the four engine download records from a JSON document into EngineDownloads, taking each
 * from a named object member. Any record whose member is missing or has the wrong shape stays
 * empty. A record counts as configured only with a plain file name, a non-empty URL, a positive
 * size and a SHA-256 hex digest, and configured() needs all four. engine_downloads reads the given
 * file when there is one, else the fixed name beside the executable.
 */
#include "engine_setup/download_records.h"


#include "engine_setup/install_record.h"
#include "platform/folders.h"
#include "platform/sha256.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;

// Rejects names that could leave the downloads folder: empty, ".", "..", or any name holding '/',
// '\\' or a NUL byte. The explicit length 3 keeps the NUL in the search set.
bool is_plain_file_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

bool is_configured(const EngineDownload& record) {
  return is_plain_file_name(record.file_name) && !record.url.empty() && record.size > 0 &&
         is_sha256_hex(record.sha256);
}

EngineDownload record_of(const nlohmann::json& document, const char* key) {
  EngineDownload record;
  if (!document.is_object()) return record;
  auto found = document.find(key);
  if (found == document.end() || !found->is_object()) return record;
  auto text = [&](const char* member) {
    auto value = found->find(member);
    return value != found->end() && value->is_string() ? value->get<std::string>() : std::string();
  };
  record.file_name = text("name");
  record.url = text("url");
  record.sha256 = text("sha256");
  // Only an unsigned JSON integer is taken, so a negative, fractional or string size leaves 0 and
  // the record unconfigured.
  if (auto size = found->find("size"); size != found->end() && size->is_number_unsigned()) {
    record.size = size->get<std::uint64_t>();
  }
  return record;
}

}  // namespace

bool EngineDownloads::configured() const {
  return is_configured(translation_runtime) && is_configured(translation_model) &&
         is_configured(speech_runtime) && is_configured(speech_model);
}

std::uint64_t EngineDownloads::total_bytes() const {
  return translation_runtime.size + translation_model.size + speech_runtime.size +
         speech_model.size;
}

EngineDownloads read_engine_downloads(const fs::path& file) {
  // When read_json_file yields nothing, the document is null and record_of returns an empty record
  // for every key.
  const nlohmann::json document = read_json_file(file).value_or(nlohmann::json());
  return {record_of(document, "translation_runtime"), record_of(document, "translation_model"),
          record_of(document, "speech_runtime"), record_of(document, "speech_model")};
}

EngineDownloads engine_downloads(const std::optional<fs::path>& file) {
  if (file) return read_engine_downloads(*file);
  const auto folder = executable_folder();
  return folder ? read_engine_downloads(*folder / ENGINE_DOWNLOADS_FILE) : EngineDownloads{};
}

}  // namespace ardevo
