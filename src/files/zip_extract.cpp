/*
 * Unpacks a ZIP archive with libarchive into a folder beside it, named after the archive.
 * extract_zip_archive checks the path and makes the folder, refusing a link in its place. It then
 * calls unzip_into_folder with the limit from extraction_byte_limit. unzip_into_folder feeds each
 * header to one Extraction, which turns names into safe components, creates folders and files
 * relative to the folder's descriptor, and writes data blocks at their offsets against the byte
 * limit. Every failure is a ZipFailure naming its step, which zip_failure_text turns into the
 * message.
 */
#include "files/zip_extract.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <span>

#include "core/ascii.h"
#include "core/file_checks.h"
#include "core/handles.h"
#include "core/path_parts.h"
#include "core/utf8_text.h"
#include "files/files.h"
#include "files/media_kind.h"
#include "files/messages.h"
#include "files/zip_names.h"

namespace ardevo {

namespace msg = files_messages;

namespace {

// 20 GiB is the most one extraction may write; it is also the limit when the free space can't be
// read.
constexpr std::uint64_t MAX_EXTRACTED_BYTES = std::uint64_t{20} << 30;
constexpr std::uint64_t FREE_SPACE_MARGIN = std::uint64_t{64} << 20;

struct ArchiveFree {
  void operator()(archive* reader) const { archive_read_free(reader); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveFree>;

std::unexpected<ZipFailure> failed(ZipStep step, std::string cause) {
  return std::unexpected(ZipFailure{step, std::move(cause)});
}

std::string archive_error(archive* reader) {
  const char* text = archive_error_string(reader);
  return text ? std::string(text) : std::string("unknown error");
}

// One data block as archive_read_data_block yields it: the bytes, their count and their offset
// within the entry's file.
struct Block {
  const void* data = nullptr;
  std::size_t size = 0;
  la_int64_t offset = 0;
};

// There is one Extraction per archive, and written_ carries across entries, so byte_limit_ caps
// the whole archive rather than each file.
class Extraction {
 public:
  Extraction(archive* reader, int root, std::uint64_t byte_limit)
      : reader_(reader), root_(root), byte_limit_(byte_limit) {}

  std::expected<void, ZipFailure> entry(archive_entry* entry) {
    const char* raw = archive_entry_pathname(entry);
    const std::string name = raw ? raw : "";
    const auto parts = safe_entry_components(name);
    // A name such as "a/.." resolves to no components, so it is skipped too.
    if (!parts || parts->empty()) return {};  // unsafe or empty: skipped

    // Either a trailing separator or a directory type makes a folder entry, for which only the
    // folders are created.
    const bool folder = is_folder_entry_name(name) || archive_entry_filetype(entry) == AE_IFDIR;
    if (folder) {
      if (auto opened = open_entry_folders(root_, *parts); !opened) {
        return failed(ZipStep::create_folder, msg::os_error_text(opened.error()));
      }
      return {};
    }
    if (archive_entry_is_encrypted(entry)) {
      return failed(ZipStep::read_entry, msg::text(msg::ZIP_ENTRY_ENCRYPTED));
    }
    // The first block is read before anything is created, so an entry that
    // cannot be opened (unknown method, damaged header) leaves no file.
    Block block;
    const int first = archive_read_data_block(reader_, &block.data, &block.size, &block.offset);
    // ARCHIVE_WARN and the codes above it (OK, EOF) go on; only worse codes stop. An entry with no
    // data answers EOF here and becomes an empty file.
    if (first < ARCHIVE_WARN) return failed(ZipStep::read_entry, archive_error(reader_));

    // Every component but the last is a folder. The empty check above guarantees at least one
    // component, so size() - 1 can't wrap.
    const std::span<const std::string> folders(parts->data(), parts->size() - 1);
    auto parent = open_entry_folders(root_, folders);
    if (!parent) return failed(ZipStep::create_folder, msg::os_error_text(parent.error()));
    // O_NOFOLLOW makes the open fail on a link already at that name instead of writing through it.
    // O_TRUNC overwrites a file left by an earlier extraction into the same folder.
    UniqueFd file(::openat(parent->get(), parts->back().c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file) return failed(ZipStep::create_file, msg::os_error_text(errno));

    // A link entry's content is its target text; it is written as a file.
    if (archive_entry_filetype(entry) == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      const std::string_view text = target ? target : "";
      return write_block(file.get(), {text.data(), text.size(), 0});
    }
    int status = first;
    // The block in hand is written before the next one is read. The loop ends when a read answers
    // ARCHIVE_EOF, and a failing read stops the whole extraction.
    while (status != ARCHIVE_EOF) {
      if (auto written = write_block(file.get(), block); !written) return written;
      status = archive_read_data_block(reader_, &block.data, &block.size, &block.offset);
      if (status < ARCHIVE_WARN) return failed(ZipStep::extract, archive_error(reader_));
    }
    return {};
  }

 private:
  // Empty blocks pass without being counted. Both the block's end offset and the running total
  // must stay within the limit. With a limit of 100 and 90 bytes written, a 20-byte block fails
  // (110). A 10-byte block at offset 95 fails (105) however little has been written.
  std::expected<void, ZipFailure> write_block(int fd, const Block& block) {
    if (block.size == 0) return {};
    if (block.offset < 0) return failed(ZipStep::extract, "bad data offset");
    const auto end = static_cast<std::uint64_t>(block.offset) + block.size;
    if (end > byte_limit_ || written_ + block.size > byte_limit_) {
      return failed(ZipStep::extract, msg::text(msg::ZIP_CONTENTS_TOO_LARGE));
    }
    written_ += block.size;
    const auto* bytes = static_cast<const char*>(block.data);
    std::size_t done = 0;
    // pwrite may write less than asked or be interrupted, so it is repeated from where it stopped
    // until the block is done.
    while (done < block.size) {
      const ssize_t n = ::pwrite(fd, bytes + done, block.size - done,
                                 static_cast<off_t>(block.offset) + static_cast<off_t>(done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return failed(ZipStep::extract, msg::os_error_text(errno));
      }
      done += static_cast<std::size_t>(n);
    }
    return {};
  }

  archive* reader_;
  int root_;
  std::uint64_t byte_limit_;
  std::uint64_t written_ = 0;
};

}  // namespace

// "photos.tar.zip" gives "photos.tar". ".zip" has its dot at 0, so the whole name is kept and then
// trimmed.
std::string extract_folder_name(std::string_view archive_name) {
  if (!is_valid_utf8(archive_name)) return "archive";
  const std::size_t dot = archive_name.rfind('.');
  const std::string_view stem =
      (dot == std::string_view::npos || dot == 0) ? archive_name : archive_name.substr(0, dot);
  const std::string_view trimmed = trim_unicode_whitespace(stem);
  return trimmed.empty() ? std::string("archive") : std::string(trimmed);
}

// With 1 GiB free, the limit is 1 GiB less 64 MiB. With 100 GiB free, it is 20 GiB. With 64 MiB or
// less free, it is 0, so only empty entries can be written.
std::uint64_t extraction_byte_limit(const std::string& folder) {
  struct statvfs info{};
  if (::statvfs(folder.c_str(), &info) != 0) return MAX_EXTRACTED_BYTES;
  const std::uint64_t free_bytes = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
  if (free_bytes <= FREE_SPACE_MARGIN) return 0;
  return std::min(MAX_EXTRACTED_BYTES, free_bytes - FREE_SPACE_MARGIN);
}

std::expected<void, ZipFailure> unzip_into_folder(const std::string& archive_path,
                                                  const std::string& folder,
                                                  std::uint64_t byte_limit) {
  UniqueFd archive_fd(::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!archive_fd) return failed(ZipStep::open_archive, msg::os_error_text(errno));
  // The folder must already exist; failing to open it is reported as the folder-creation step.
  UniqueFd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root) return failed(ZipStep::create_folder, msg::os_error_text(errno));

  // Declared before the reader, so the UTF-8 locale stays set while headers are read and until the
  // reader has been freed.
  Utf8EntryNames utf8_names;
  ArchiveReader reader(archive_read_new());
  if (!reader) return failed(ZipStep::read_archive, "out of memory");
  archive_read_support_format_zip_seekable(reader.get());
  // Names of entries not flagged as UTF-8 are taken as CP437.
  archive_read_set_format_option(reader.get(), "zip", "hdrcharset", "CP437");
  if (archive_read_open_fd(reader.get(), archive_fd.get(), 1 << 16) != ARCHIVE_OK) {
    return failed(ZipStep::read_archive, archive_error(reader.get()));
  }

  Extraction extraction(reader.get(), root.get(), byte_limit);
  // first marks the opening header, whose failure means the archive itself can't be read.
  for (bool first = true;; first = false) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) {
      // The central directory is read with the first header.
      return failed(first ? ZipStep::read_archive : ZipStep::read_entry, archive_error(reader.get()));
    }
    if (auto done = extraction.entry(entry); !done) return done;
  }
  return {};
}

std::string zip_failure_text(const ZipFailure& failure) {
  switch (failure.step) {
    case ZipStep::open_archive: return msg::text(msg::CANNOT_OPEN_ZIP, failure.cause);
    case ZipStep::read_archive: return msg::text(msg::CANNOT_READ_ZIP, failure.cause);
    case ZipStep::read_entry: return msg::text(msg::CANNOT_READ_ZIP_ENTRY, failure.cause);
    case ZipStep::create_folder: return msg::text(msg::CANNOT_CREATE_A_FOLDER, failure.cause);
    case ZipStep::create_file: return msg::text(msg::CANNOT_CREATE_EXTRACTED_FILE, failure.cause);
    case ZipStep::extract: break;
  }
  return msg::text(msg::EXTRACTION_FAILED, failure.cause);
}

std::expected<std::string, std::string> extract_zip_archive(std::string_view path) {
  const auto extension = path_extension(path);
  if (!extension || !equals_ignoring_ascii_case(*extension, "zip") || !is_existing_regular_file(path)) {
    return std::unexpected(msg::text(msg::NOT_A_ZIP_FILE));
  }
  const auto parent = parent_part(path);
  const auto name = last_component(path);
  if (!parent || !name) return std::unexpected(msg::text(msg::NO_PARENT_FOLDER));
  const std::string folder = join_path(*parent, extract_folder_name(*name));

  std::error_code error;
  // A link standing where the folder would be would send the entries into
  // whatever folder it names; a real folder from an earlier extraction is
  // used again.
  struct stat info{};
  if (::lstat(folder.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
  }
  if (!error) std::filesystem::create_directories(folder, error);
  // create_directories leaves an existing entry in place, so a plain file at that name is caught
  // here.
  if (!error && !is_existing_folder(folder)) error = std::make_error_code(std::errc::not_a_directory);
  if (error) {
    return std::unexpected(msg::text(msg::CANNOT_CREATE_EXTRACT_FOLDER, msg::os_error_text(error)));
  }
  if (auto done = unzip_into_folder(std::string(path), folder, extraction_byte_limit(folder)); !done) {
    return std::unexpected(zip_failure_text(done.error()));
  }
  return to_valid_utf8(folder);
}

}  // namespace ardevo

namespace ardevo {

std::string folder_create_error(const std::error_code& error) {
  return files_messages::text(files_messages::CANNOT_CREATE_A_FOLDER,
                              files_messages::os_error_text(error));
}

}  // namespace ardevo
