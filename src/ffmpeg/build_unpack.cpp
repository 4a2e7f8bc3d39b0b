/*
 * Unpacks the ffmpeg tools from a build archive with libarchive in a single pass. extract_tools
 * walks the headers, writes each wanted "<top>/bin/<tool>" regular file into a scratch folder, and
 * afterwards checks that there was exactly one top-level folder and that ffmpeg was among the
 * files. unpack_ffmpeg_build owns the scratch folder and moves the tools into the runtime folder
 * with ffmpeg last. It then removes the scratch folder and the archive whatever the outcome.
 */
#include "ffmpeg/build_unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "core/handles.h"
#include "core/messages.h"
#include "ffmpeg/ffmpeg_messages.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
namespace msg = ffmpeg_messages;

// Only these basenames are taken from "<top>/bin/"; everything else in the archive is skipped.
constexpr std::array<std::string_view, 3> kTools = {"ffmpeg", "ffprobe", "ffplay"};

struct ArchiveDeleter {
  void operator()(archive* reader) const { archive_read_free(reader); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveDeleter>;

// Must run right after the failing system call, before anything else can overwrite errno.
std::string errno_text() { return msg::system_error_text({errno, std::system_category()}); }

std::string archive_text(archive* reader) {
  const char* text = archive_error_string(reader);
  return text ? text : "unknown archive error";
}

// The entry name split at "/", without empty and "." parts.
std::vector<std::string> components_of(std::string_view name) {
  std::vector<std::string> parts;
  while (!name.empty()) {
    const auto slash = name.find('/');
    const auto part = name.substr(0, slash);
    // Example: "build//bin/./ffmpeg" gives {"build", "bin", "ffmpeg"}; leading or trailing slashes
    // add nothing.
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    name.remove_prefix(slash + 1);
  }
  return parts;
}

// Writes the data of the entry the reader currently stands on, so it must be called between
// archive_read_next_header and the next header read; O_TRUNC replaces an existing file.
std::expected<void, std::string> write_entry_data(archive* reader, const fs::path& target) {
  UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755));
  if (out.get() < 0) return std::unexpected(with_cause(msg::kUnpackFailed, errno_text()));
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  for (;;) {
    const int status = archive_read_data_block(reader, &block, &size, &offset);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) {
      return std::unexpected(with_cause(msg::kUnpackFailed, archive_text(reader)));
    }
    // Each block carries its own offset, so seeking before every write places the data even when
    // blocks are not contiguous.
    if (::lseek(out.get(), offset, SEEK_SET) < 0) {
      return std::unexpected(with_cause(msg::kUnpackFailed, errno_text()));
    }
    const char* bytes = static_cast<const char*>(block);
    // write may store fewer bytes than asked, so the loop resumes where it stopped; EINTR retries
    // the same bytes.
    while (size > 0) {
      const ssize_t n = ::write(out.get(), bytes, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(with_cause(msg::kUnpackFailed, errno_text()));
      }
      bytes += n;
      size -= static_cast<size_t>(n);
    }
  }
  // Whatever mode the archive recorded (ZIPs made elsewhere have none), the
  // tools must run.
  if (::fchmod(out.get(), 0755) != 0 || ::close(out.release()) != 0) {
    return std::unexpected(with_cause(msg::kUnpackFailed, errno_text()));
  }
  return {};
}

// Reads the archive once, writing the wanted tools into `temp`. Answers the
// names written.
std::expected<std::vector<std::string>, std::string> extract_tools(const fs::path& archive_path,
                                                                   const fs::path& temp) {
  // The extension only picks the ZIP or TAR wording of read errors; the format itself is detected
  // from the content.
  const bool zip = archive_path.extension() == ".zip";
  UniqueFd input(::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (input.get() < 0) return std::unexpected(with_cause(msg::kOpenArchiveFailed, errno_text()));

  ArchiveReader reader(archive_read_new());
  if (!reader) return std::unexpected(std::string(msg::kOpenArchiveFailed));
  archive_read_support_filter_all(reader.get());
  archive_read_support_format_tar(reader.get());
  archive_read_support_format_gnutar(reader.get());
  archive_read_support_format_zip(reader.get());
  if (archive_read_open_fd(reader.get(), input.get(), 64 * 1024) != ARCHIVE_OK) {
    return std::unexpected(with_cause(msg::read_archive_failed(zip), archive_text(reader.get())));
  }

  // Every distinct first path component; after the loop it must hold exactly one name.
  std::set<std::string> top_level;
  std::set<std::string> folders;  // top-level names that hold entries or are folders
  std::vector<std::string> tools;
  archive_entry* entry = nullptr;
  for (;;) {
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) {
      return std::unexpected(with_cause(msg::read_archive_failed(zip), archive_text(reader.get())));
    }
    const char* name = archive_entry_pathname(entry);
    // Entries whose names are empty or consist only of "." parts are ignored and do not count
    // toward the top-level check.
    if (!name) continue;
    const auto parts = components_of(name);
    if (parts.empty()) continue;
    top_level.insert(parts[0]);
    if (parts.size() > 1 || archive_entry_filetype(entry) == AE_IFDIR) folders.insert(parts[0]);

    // Only depth three counts: "top/bin/ffmpeg" matches, while "top/bin/sub/ffmpeg" and
    // "bin/ffmpeg" do not.
    const bool is_tool = parts.size() == 3 && parts[1] == "bin" &&
                         std::find(kTools.begin(), kTools.end(), parts[2]) != kTools.end();
    // Directories, symlinks and hardlink entries are skipped, and the output name is the fixed
    // tool name, never a path taken from the archive.
    if (!is_tool || archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry)) {
      continue;
    }
    if (auto written = write_entry_data(reader.get(), temp / parts[2]); !written) {
      return std::unexpected(written.error());
    }
    // A tool listed twice is written twice, with the later data replacing the earlier file, but it
    // is named only once in the result.
    if (std::find(tools.begin(), tools.end(), parts[2]) == tools.end()) tools.push_back(parts[2]);
  }

  // Example: "build/bin/ffmpeg" next to a top-level "README" gives two top-level names and is
  // refused, and a single top-level plain file is refused too.
  if (top_level.size() != 1 || !folders.contains(*top_level.begin())) {
    return std::unexpected(with_cause(
        msg::kInnerFolderFailed,
        "the archive holds " + std::to_string(top_level.size()) + " top-level entries, not one folder"));
  }
  if (std::find(tools.begin(), tools.end(), "ffmpeg") == tools.end()) {
    return std::unexpected(
        with_cause(msg::kUnpackFailed, "bin/ffmpeg is missing from " + *top_level.begin()));
  }
  return tools;
}

}  // namespace

std::expected<void, std::string> unpack_ffmpeg_build(const fs::path& archive,
                                                     const fs::path& runtime_dir) {
  // Clearing the old scratch folder first keeps files left by an interrupted run from being moved
  // in as tools.
  const fs::path temp = runtime_dir / "ffmpeg_release_temp";
  std::error_code error;
  fs::remove_all(temp, error);
  // create_directories clears the shared error_code on success, so only its own failure is tested
  // below.
  fs::create_directories(temp, error);
  std::expected<void, std::string> result;
  if (error) {
    result = std::unexpected(with_cause(msg::kUnpackFailed, msg::system_error_text(error)));
  } else if (auto tools = extract_tools(archive, temp); !tools) {
    result = std::unexpected(tools.error());
  } else {
    // ffmpeg last: it is what the availability probe looks for.
    std::sort(tools->begin(), tools->end(), [](const auto& a, const auto& b) {
      // Example: ffmpeg has key 1 and the others have key 0, so ffmpeg sorts last; std::sort is
      // not stable, so the order of the others may vary.
      return (a == "ffmpeg") < (b == "ffmpeg");
    });
    for (const auto& tool : *tools) {
      // A failed rename stops the loop, and tools already moved stay in the runtime folder.
      fs::rename(temp / tool, runtime_dir / tool, error);
      if (error) {
        result = std::unexpected(with_cause(msg::kUnpackFailed, msg::system_error_text(error)));
        break;
      }
    }
  }
  // Cleanup runs on success and failure alike, and its errors are ignored because the result
  // already holds the outcome.
  fs::remove_all(temp, error);
  fs::remove(archive, error);
  return result;
}

}  // namespace ardevo
