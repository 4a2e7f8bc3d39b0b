/*
 * Helpers shared by the ffmpeg tests: file and script writers, in-memory archive builders on
 * libarchive, a SHA-256 hex digest through OpenSSL, and a recorder for ffmpeg progress payloads.
 * The recorder keeps its records in a mutex-guarded vector local to this file.
 * install_progress_recorder sets the callback that appends to it, and clear_progress empties it
 * between tests. recorded_progress and recorded_phases return copies, so callers never hold the
 * lock while they inspect records.
 */
#include "ffmpeg_test_support.h"

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <mutex>
#include <random>
#include <stdexcept>

#include "ffmpeg/ffmpeg.h"

namespace ardevo::testing {

namespace fs = std::filesystem;

void write_file(const fs::path& path, std::string_view bytes) {
  // Parent folders are made first, so a path deep inside a fresh temporary folder can be written.
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream state is checked after the write, so both a failed open and a failed write throw.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty string rather than an exception.
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

void write_script(const fs::path& path, std::string_view body) {
  // Written under another name and renamed, so no descriptor open for
  // writing can make the exec fail with "text file busy".
  const fs::path staging = path.string() + ".staging";
  write_file(staging, "#!/bin/sh\n" + std::string(body));
  // This gives mode 0755: the owner has every right, and the group and others can read and
  // execute.
  fs::permissions(staging, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  // The rename replaces any file already at `path`, such as an earlier script of the same test.
  fs::rename(staging, path);
}

void write_fake_tool(const fs::path& path, int version_exit) {
  write_script(path, "exit " + std::to_string(version_exit) + "\n");
}

std::string make_archive(const std::vector<ArchiveEntry>& entries, bool zip) {
  std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(),
                                                                 archive_write_free);
  if (zip) {
    archive_write_set_format_zip(writer.get());
  } else {
    archive_write_set_format_pax_restricted(writer.get());
    archive_write_add_filter_xz(writer.get());
  }
  // The whole archive must fit in this 16 MiB buffer; archive_write_open_memory reports the bytes
  // actually written through `used`.
  std::vector<char> buffer(16 * 1024 * 1024);
  size_t used = 0;
  if (archive_write_open_memory(writer.get(), buffer.data(), buffer.size(), &used) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(writer.get()));
  }
  for (const auto& item : entries) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                        archive_entry_free);
    archive_entry_set_pathname(entry.get(), item.name.c_str());
    // A trailing "/" marks a folder, written as a directory entry of size 0 with no data.
    const bool folder = item.name.ends_with('/');
    archive_entry_set_filetype(entry.get(), folder ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry.get(), item.mode);
    archive_entry_set_size(entry.get(), folder ? 0 : static_cast<la_int64_t>(item.content.size()));
    archive_write_header(writer.get(), entry.get());
    if (!folder) archive_write_data(writer.get(), item.content.data(), item.content.size());
  }
  if (archive_write_close(writer.get()) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(writer.get()));
  }
  return std::string(buffer.data(), used);
}

std::string make_build_archive(std::string_view top, int version_exit) {
  const std::string script = "#!/bin/sh\nexit " + std::to_string(version_exit) + "\n";
  const std::string root(top);
  // Both tools are stored with mode 0644, so any execute bit on the installed copies comes from
  // the installer, not from the archive.
  return make_archive({{root + "/", "", 0755},
                       {root + "/bin/", "", 0755},
                       {root + "/bin/ffmpeg", script, 0644},
                       {root + "/bin/ffprobe", script, 0644},
                       {root + "/doc/readme.txt", "documentation", 0644}});
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  // SHA-256 gives a 32-byte digest, so the result is 64 lowercase hex characters.
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < length; ++i) {
    // The high nibble comes first, so the byte 0xA7 becomes "a7".
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0xF];
  }
  return hex;
}

namespace {

std::mutex progress_lock;
std::vector<ProgressRecord> progress;

}  // namespace

void install_progress_recorder() {
  // The lambda captures nothing and takes the lock for each payload, because payloads can arrive
  // from several threads at once, as in the racing-callers test.
  set_ffmpeg_progress_callback([](const nlohmann::json& payload) {
    std::scoped_lock guard(progress_lock);
    progress.push_back({payload, std::chrono::steady_clock::now()});
  });
}

void clear_progress() {
  std::scoped_lock guard(progress_lock);
  progress.clear();
}

std::vector<ProgressRecord> recorded_progress() {
  std::scoped_lock guard(progress_lock);
  return progress;
}

std::vector<std::string> recorded_phases() {
  std::vector<std::string> phases;
  // This assumes every recorded payload has a string "phase".
  for (const auto& record : recorded_progress()) phases.push_back(record.payload["phase"]);
  return phases;
}

}  // namespace ardevo::testing
