#include "engine_setup/sibling_import.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "engine_setup/engine_setup.h"
#include "engine_setup/file_copy.h"
#include "engine_setup/messages.h"
#include "engine_setup/tree_walk.h"
#include "core/ascii.h"
#include "core/utf8_text.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
namespace msg = engine_messages;

bool is_sibling_name(const std::string& name) {
  if (!is_valid_utf8(name) || name.size() < 7) return false;
  return equals_ignoring_ascii_case(std::string_view(name).substr(0, 7), "quenlit");
}

// The sibling folders directly inside each base, each base's in descending
// name order.
std::vector<fs::path> sibling_folders(const EngineSetupPlaces& places) {
  std::vector<fs::path> found;
  const fs::path* previous = nullptr;
  for (const auto& base : places.sibling_bases) {
    if (previous && same_folder_path(*previous, base)) continue;
    previous = &base;
    std::vector<fs::path> taken;
    std::error_code error;
    fs::directory_iterator it(base, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
      std::error_code kind_error;
      if (it->is_directory(kind_error) && is_sibling_name(it->path().filename().string())) {
        taken.push_back(it->path());
      }
    }
    std::sort(taken.begin(), taken.end(), std::greater<>());
    found.insert(found.end(), taken.begin(), taken.end());
  }
  return found;
}

// True when copying `source` wholesale would take a user's own folders.
bool is_refused_source(const fs::path& source, const EngineSetupPlaces& places) {
  std::error_code error;
  const fs::path real = fs::weakly_canonical(source, error);
  if (error) return true;
  for (const auto& refused : places.refused_sources) {
    const fs::path real_refused = fs::weakly_canonical(refused, error);
    if (error) continue;
    // The folder itself, or any folder that holds it.
    auto inner = real_refused.begin();
    bool holds = true;
    for (auto part = real.begin(); part != real.end(); ++part, ++inner) {
      if (part->empty()) continue;
      if (inner == real_refused.end() || *inner != *part) {
        holds = false;
        break;
      }
    }
    if (holds) return true;
  }
  return false;
}

std::uint64_t size_or_zero(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  return error ? 0 : size;
}

}  // namespace

std::vector<fs::path> find_sibling_app_folder(const std::optional<std::string>& root,
                                              const EngineSetupPlaces& places) {
  std::vector<fs::path> candidates;
  if (places.engine_root) candidates.push_back(*places.engine_root);
  const std::vector<fs::path> siblings = sibling_folders(places);
  // The folder the user picked on the page, wherever it lies; what is copied
  // from it is checked when importing.
  if (root) {
    const std::string trimmed(trim_unicode_whitespace(*root));
    if (!trimmed.empty()) candidates.push_back(fs::path(trimmed));
  }
  candidates.insert(candidates.end(), siblings.begin(), siblings.end());
  return candidates;
}

std::vector<fs::path> find_sibling_app_folder(const std::optional<std::string>& root) {
  return find_sibling_app_folder(root, default_setup_places());
}

std::expected<void, std::string> import_engine_item(EngineProgressReporter& reporter,
                                                    const std::atomic<bool>& cancel,
                                                    const EngineSetupPlaces& places,
                                                    std::string label, const fs::path& source,
                                                    const fs::path& destination) {
  if (is_refused_source(source, places)) {
    return std::unexpected(msg::text(msg::SOURCE_TOO_WIDE, to_valid_utf8(source.string())));
  }
  auto files = walk_directory(source, cancel, IMPORT_COPY_ENTRY_LIMIT);
  if (!files) {
    if (files.error() == msg::text(msg::CANCELLED)) return std::unexpected(files.error());
    return std::unexpected(msg::step_failed_on(label, source, files.error()));
  }
  std::uint64_t total = 0;
  for (const auto& file : *files) total += size_or_zero(file.path);
  reporter.begin_step(std::move(label), total);
  std::uint64_t counter = 0;
  // Each file is read where it lies and written under every name the walk
  // reached it by, so a followed link becomes a copy of what it leads to.
  // The first name holds the copy, the others are further names of it, so
  // a folder reached by many names takes the room of one.
  std::unordered_map<std::string, fs::path> copies;
  for (const auto& file : *files) {
    const fs::path target = destination / file.reached;
    const auto [first, added] = copies.try_emplace(file.path.string(), target);
    auto copied = added ? copy_file_with_progress(reporter, cancel, file.path, target, counter, total)
                        : name_copied_file_with_progress(reporter, cancel, file.path, first->second,
                                                         target, counter, total);
    if (!copied) return copied;
  }
  return {};
}

std::expected<void, std::string> import_engine_file(EngineProgressReporter& reporter,
                                                    const std::atomic<bool>& cancel,
                                                    std::string label, const fs::path& source,
                                                    const fs::path& destination) {
  const std::uint64_t total = size_or_zero(source);
  reporter.begin_step(std::move(label), total);
  // The record may name the file through a link; the copy reads the file
  // itself.
  std::error_code error;
  const fs::path file = fs::canonical(source, error);
  if (error) {
    return std::unexpected(msg::step_failed_on(reporter.label(), source, msg::os_error_text(error)));
  }
  std::uint64_t counter = 0;
  return copy_file_with_progress(reporter, cancel, file, destination, counter, total);
}

}  // namespace ardevo
