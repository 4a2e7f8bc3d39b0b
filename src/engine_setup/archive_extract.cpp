#include "engine_setup/archive_extract.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "engine_setup/deep_tree.h"
#include "engine_setup/engine_root.h"
#include "engine_setup/link_resolution.h"
#include "engine_setup/messages.h"
#include "core/handles.h"
#include "core/utf8_text.h"
#include "files/zip_names.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
namespace msg = engine_messages;

constexpr std::string_view kInvalidPath = "Invalid file path";
constexpr std::string_view kLinkOnTheWay = "Symlink is not inherently safe";
constexpr std::string_view kBadLinkTarget = "Invalid symlink target path";
constexpr std::string_view kLinkNotUtf8 = "Invalid UTF-8 as symlink target";

struct ArchiveFree {
  void operator()(archive* reader) const { archive_read_free(reader); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveFree>;

std::string reader_text(archive* reader) {
  const char* text = archive_error_string(reader);
  return text ? text : "unknown error";
}

// The failure texts of one archive kind: the ZIP reader's own forms, or for
// a tar archive the one extraction message, as when the system's tar exits
// with a failure. Refusals by the entry and link rules and the byte limit
// are the program's own and name their reason in both kinds.
class Failures {
 public:
  Failures(bool tar, std::string archive) : tar_(tar), archive_(std::move(archive)) {}
  // The reader cannot read the archive.
  std::string invalid(std::string_view reason) const {
    return tar_ ? msg::extract_failed(archive_) : "invalid Zip archive: " + std::string(reason);
  }
  std::string unsupported(std::string_view reason) const {
    return tar_ ? msg::extract_failed(archive_) : "unsupported Zip archive: " + std::string(reason);
  }
  // The ZIP reader names no cause for a failed read or write.
  std::string io() const { return tar_ ? msg::extract_failed(archive_) : "i/o error"; }
  // An entry or a link the rules refuse.
  std::string refused(std::string_view reason) const {
    return tar_ ? with_reason(reason) : "invalid Zip archive: " + std::string(reason);
  }
  std::string too_large() const {
    const std::string reason = files_messages::text(files_messages::ZIP_CONTENTS_TOO_LARGE);
    return tar_ ? with_reason(reason) : "unsupported Zip archive: " + reason;
  }
  // The link check could not read the unpacked tree.
  std::string unreadable(std::string_view reason) const { return tar_ ? with_reason(reason) : "i/o error"; }

 private:
  std::string with_reason(std::string_view reason) const {
    return msg::extract_failed(archive_) + ": " + std::string(reason);
  }
  bool tar_;
  std::string archive_;
};

// A link target, relative to the link's folder, that stays below the root.
bool link_target_stays_inside(std::span<const std::string> link_folder, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  std::size_t depth = link_folder.size();
  std::size_t pos = 0;
  while (pos <= target.size()) {
    std::size_t end = target.find('/', pos);
    if (end == std::string_view::npos) end = target.size();
    const std::string_view part = target.substr(pos, end - pos);
    if (part == "..") {
      if (depth == 0) return false;
      --depth;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    pos = end + 1;
  }
  return true;
}

class Extraction {
 public:
  Extraction(archive* reader, int root, const Failures& failures, std::uint64_t byte_limit)
      : reader_(reader), root_(root), failures_(failures), byte_limit_(byte_limit) {}

  std::expected<void, std::string> entry(archive_entry* entry) {
    const char* raw = archive_entry_pathname(entry);
    const std::string name = raw ? raw : "";
    const auto parts = safe_entry_components(name);
    if (!parts) return std::unexpected(failures_.refused(kInvalidPath));
    if (archive_entry_hardlink(entry)) return std::unexpected(failures_.refused(kBadLinkTarget));
    const auto type = archive_entry_filetype(entry);
    if (is_folder_entry_name(name) || type == AE_IFDIR || parts->empty()) {
      if (auto opened = open_entry_folders(root_, *parts, 0700); !opened) return folder_failure(opened.error());
      return {};
    }
    const std::span<const std::string> folders(parts->data(), parts->size() - 1);
    auto parent = open_entry_folders(root_, folders, 0700);
    if (!parent) return folder_failure(parent.error());
    const std::string& leaf = parts->back();
    // A link entry replaces what is at its place (an earlier unpacking's link).
    if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      const std::string_view text = target ? target : "";
      if (!is_valid_utf8(text)) return std::unexpected(failures_.refused(kLinkNotUtf8));
      if (!link_target_stays_inside(folders, text)) {
        return std::unexpected(failures_.refused(kBadLinkTarget));
      }
      // Link texts count against the limit too: checking them costs time
      // in proportion to their length.
      if (auto counted = count_bytes(text.size()); !counted) return counted;
      ::unlinkat(parent->get(), leaf.c_str(), 0);
      if (::symlinkat(std::string(text).c_str(), parent->get(), leaf.c_str()) != 0) {
        return std::unexpected(failures_.io());
      }
      return {};
    }
    if (auto cleared = refuse_link_at(parent->get(), leaf); !cleared) return cleared;
    const mode_t mode = (archive_entry_perm(entry) & S_IXUSR) ? 0755 : 0644;
    UniqueFd file(::openat(parent->get(), leaf.c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!file) return std::unexpected(failures_.io());
    ::fchmod(file.get(), mode);
    return write_content(file.get());
  }

 private:
  std::expected<void, std::string> folder_failure(int error) const {
    if (error == ELOOP || error == ENOTDIR) return std::unexpected(failures_.refused(kLinkOnTheWay));
    return std::unexpected(failures_.io());
  }

  // An existing link where the entry goes is never written through.
  std::expected<void, std::string> refuse_link_at(int folder, const std::string& leaf) const {
    struct stat info{};
    if (::fstatat(folder, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
      return std::unexpected(failures_.refused(kLinkOnTheWay));
    }
    return {};
  }

  std::expected<void, std::string> write_content(int fd) {
    for (;;) {
      const void* data = nullptr;
      std::size_t size = 0;
      la_int64_t offset = 0;
      const int status = archive_read_data_block(reader_, &data, &size, &offset);
      if (status == ARCHIVE_EOF) return {};
      // The reader fails an entry it cannot decode (its method or its
      // encryption) and goes on; anything else, a bad checksum included
      // (only a warning to the reader), is a failed read.
      if (status == ARCHIVE_FAILED) return std::unexpected(failures_.unsupported(reader_text(reader_)));
      if (status != ARCHIVE_OK) return std::unexpected(failures_.io());
      if (offset < 0) return std::unexpected(failures_.io());
      // Both the bytes written and how far a file reaches count, so neither a
      // bomb of zeros nor a far offset can fill the disk.
      const std::uint64_t end = static_cast<std::uint64_t>(offset) + size;
      if (end > byte_limit_) return std::unexpected(failures_.too_large());
      if (auto counted = count_bytes(size); !counted) return counted;
      const auto* bytes = static_cast<const char*>(data);
      std::size_t done = 0;
      while (done < size) {
        const ssize_t n = ::pwrite(fd, bytes + done, size - done,
                                   static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0) {
          if (errno == EINTR) continue;
          return std::unexpected(failures_.io());
        }
        done += static_cast<std::size_t>(n);
      }
    }
  }

  std::expected<void, std::string> count_bytes(std::uint64_t size) {
    if (size > byte_limit_ - written_) return std::unexpected(failures_.too_large());
    written_ += size;
    return {};
  }

  archive* reader_;
  int root_;
  const Failures& failures_;
  std::uint64_t byte_limit_;
  std::uint64_t written_ = 0;
};

// A new private folder beside the destination that the entries go to; it
// takes the destination's place only when the whole archive is unpacked, and
// is removed with everything in it otherwise.
class StagingFolder {
 public:
  static std::expected<StagingFolder, std::string> create(const fs::path& destination) {
    std::string pattern =
        (destination.parent_path() / ("." + destination.filename().string() + ".unpacking-XXXXXX"))
            .string();
    if (!::mkdtemp(pattern.data())) return std::unexpected(msg::os_error_text(errno));
    StagingFolder staging{fs::path(pattern)};
    staging.fd_ = UniqueFd(::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!staging.fd_) return std::unexpected(msg::os_error_text(errno));
    return staging;
  }
  StagingFolder(StagingFolder&& other) noexcept
      : path_(std::exchange(other.path_, {})), fd_(std::move(other.fd_)) {}
  StagingFolder& operator=(StagingFolder&&) = delete;
  // Removed through descriptors, so a tree too deep for a path or for the
  // open-file limit goes as well.
  ~StagingFolder() {
    if (path_.empty()) return;
    UniqueFd parent(::open(path_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent) remove_tree_at(parent.get(), path_.filename().string());
  }

  int fd() const { return fd_.get(); }

  // Puts the unpacked tree at `destination`; an earlier folder there is
  // swapped out in one step (or, where the file system cannot swap, moved
  // aside first) and then removed.
  std::expected<void, std::string> replace(const fs::path& destination) {
    if (move(path_, destination, RENAME_NOREPLACE) == 0) {
      path_.clear();
      return {};
    }
    if (errno != EEXIST) return std::unexpected(msg::os_error_text(errno));
    if (move(path_, destination, RENAME_EXCHANGE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return std::unexpected(msg::os_error_text(errno));
    auto aside = create(destination);
    if (!aside) return std::unexpected(aside.error());
    if (move(destination, aside->path_, 0) != 0 || move(path_, destination, 0) != 0) {
      const int error = errno;
      move(aside->path_, destination, RENAME_NOREPLACE);
      return std::unexpected(msg::os_error_text(error));
    }
    path_.clear();
    return {};
  }

 private:
  explicit StagingFolder(fs::path path) : path_(std::move(path)) {}
  static int move(const fs::path& from, const fs::path& to, unsigned flags) {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags);
  }
  fs::path path_;
  UniqueFd fd_;
};

bool is_tar_name(const fs::path& archive) {
  const std::string name = archive.filename().string();
  return is_valid_utf8(name) && name.ends_with(".tar.gz");
}

}  // namespace

std::expected<void, std::string> extract_archive(const fs::path& archive_path,
                                                 const fs::path& folder,
                                                 const std::atomic<bool>& cancel,
                                                 std::uint64_t byte_limit,
                                                 const UnpackedTreeStep& before_replace) {
  if (cancel.load()) return std::unexpected(msg::text(msg::CANCELLED));
  if (folder.has_parent_path()) {
    if (auto made = create_folder_tree(folder.parent_path()); !made) {
      return std::unexpected(msg::os_error_text(made.error()));
    }
  }
  const bool tar = is_tar_name(archive_path);
  const Failures failures(tar, to_valid_utf8(archive_path.string()));
  UniqueFd archive_fd(::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!archive_fd) return std::unexpected(msg::os_error_text(errno));
  auto staging = StagingFolder::create(folder);
  if (!staging) return std::unexpected(staging.error());

  Utf8EntryNames utf8_names;
  ArchiveReader reader(archive_read_new());
  if (!reader) return std::unexpected(failures.io());
  if (tar) {
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
  } else {
    archive_read_support_format_zip_seekable(reader.get());
  }
  if (archive_read_open_fd(reader.get(), archive_fd.get(), 1 << 16) != ARCHIVE_OK) {
    return std::unexpected(failures.invalid(reader_text(reader.get())));
  }
  Extraction extraction(reader.get(), staging->fd(), failures, byte_limit);
  for (;;) {
    if (cancel.load()) return std::unexpected(msg::text(msg::CANCELLED));
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) return std::unexpected(failures.invalid(reader_text(reader.get())));
    if (auto done = extraction.entry(entry); !done) return done;
  }
  // Each link was checked on its own text; together, one link may lead
  // through another (even a later one) out of the tree.
  auto tree = UnpackedTree::read(staging->fd(), cancel);
  const auto inside = tree ? tree->every_link_stays_inside(cancel)
                           : std::expected<bool, int>(std::unexpect, tree.error());
  if (!inside && inside.error() == ECANCELED) return std::unexpected(msg::text(msg::CANCELLED));
  if (!inside) return std::unexpected(failures.unreadable(msg::os_error_text(inside.error())));
  if (!*inside) return std::unexpected(failures.refused(kBadLinkTarget));
  if (before_replace) {
    if (auto done = before_replace(*tree, staging->fd()); !done) return done;
  }
  if (cancel.load()) return std::unexpected(msg::text(msg::CANCELLED));
  return staging->replace(folder);
}

}  // namespace ardevo
