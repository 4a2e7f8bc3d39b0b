/*
 * Runs an engine installation by downloading the four configured items or by importing a found
 * sibling installation. It then writes the two installation records that read_engine_installation
 * checks. run_engine_install picks the source, and a result becomes the installation only once
 * both records are written and read back with every named file present. On any failure,
 * keep_records_only_if_working drops records that no longer describe a working set. Downloads
 * report through one reporter of four steps and imports through one of five, all sharing one
 * cancel flag. plan_import computes the source and target paths used for the copy and for
 * engine_import_bytes' size estimate.
 */
#include "engine_setup/install_job.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <span>
#include <utility>

#include "engine_setup/archive_extract.h"
#include "engine_setup/chat_template.h"
#include "engine_setup/engine_setup.h"
#include "engine_setup/install_record.h"
#include "engine_setup/messages.h"
#include "engine_setup/sibling_import.h"
#include "engine_setup/tree_walk.h"
#include "core/utf8_text.h"
#include "files/zip_extract.h"
#include "files/zip_names.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
namespace msg = engine_messages;
namespace layout = engine_layout;

constexpr const char* TRANSLATION_RUNTIME_FOLDER = "llama-b12119-cpu";
constexpr const char* SPEECH_RUNTIME_FOLDER = "nemo-speech-0.3.0-cpu";

using Outcome = std::expected<void, std::string>;

// Paths go into JSON and messages as valid UTF-8, since a file name may hold arbitrary bytes.
std::string display(const fs::path& path) { return to_valid_utf8(path.string()); }

// The paths the two records name.
struct InstalledPaths {
  fs::path llama_server;
  fs::path model_path;
  fs::path template_path;
  std::string translation_backend;
  fs::path speech_executable;
  fs::path speech_model;
  std::string speech_backend;
};

void remove_records(const fs::path& root) {
  std::error_code ignored;
  fs::remove(root / layout::TRANSLATION_RECORD, ignored);
  fs::remove(root / layout::SPEECH_RECORD, ignored);
}

// After a failed installation: records that still read back with every file
// in place describe a working installation and stay; any others go.
void keep_records_only_if_working(const fs::path& root) {
  if (!read_engine_installation(root)) remove_records(root);
}

// Adds the owner's execute bit to `name` in the open folder `folder`
// (AT_FDCWD for a path).
Outcome add_owner_execute(int folder, const char* name) {
  struct stat info{};
  // The current mode is reread so only S_IXUSR is added, masked to permission bits as fchmodat
  // expects. Flag 0 follows a link at the final name.
  if (::fstatat(folder, name, &info, 0) != 0 ||
      ::fchmodat(folder, name, (info.st_mode & 07777) | S_IXUSR, 0) != 0) {
    return std::unexpected(msg::os_error_text(errno));
  }
  return {};
}

Outcome make_executable(const fs::path& program) { return add_owner_execute(AT_FDCWD, program.c_str()); }

// The same for the file at `location` below the open folder `tree`, reached
// through descriptors: no link on the way is followed.
Outcome make_executable_at(int tree, const std::vector<std::string>& location) {
  // location lists folder names and then the file name. It must be non-empty, because size() - 1
  // and back() assume a last element.
  const std::span<const std::string> folders(location.data(), location.size() - 1);
  auto parent = open_entry_folders(tree, folders);
  if (!parent) return std::unexpected(msg::os_error_text(parent.error()));
  return add_owner_execute(parent->get(), location.back().c_str());
}

// Writes the program's chat template byte for byte, replacing any earlier file.
Outcome write_template(const fs::path& target) {
  const std::string_view text = TRANSLATION_CHAT_TEMPLATE;
  // fs::path(target) is a copy, so += leaves target unchanged.
  const fs::path part = fs::path(target) += ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    // The stream is checked after close, so a failure while flushing is caught too. errno is saved
    // before remove can change it.
    if (!out) {
      const int error = errno;
      std::error_code ignored;
      fs::remove(part, ignored);
      return std::unexpected(msg::text(msg::DISK_WRITE, msg::os_error_text(error)));
    }
  }
  std::error_code error;
  fs::rename(part, target, error);
  if (error) return std::unexpected(msg::os_error_text(error));
  return {};
}

// The most an engine archive may unpack to: twenty times its recorded size
// and 16 MiB, and never more than the file browser's ZIP extraction allows in
// that place (the free space less a margin).
std::uint64_t unpack_byte_limit(std::uint64_t archive_size, const fs::path& folder) {
  constexpr std::uint64_t ratio = 20;
  constexpr std::uint64_t margin = std::uint64_t{16} << 20;
  const std::uint64_t ceiling =
      archive_size > (UINT64_MAX - margin) / ratio ? UINT64_MAX : archive_size * ratio + margin;
  return std::min(ceiling, extraction_byte_limit(folder.string()));
}

// Fetches a runtime archive, unpacks it and finds its server program.
std::expected<fs::path, std::string> install_runtime(EngineProgressReporter& reporter,
                                                     const std::atomic<bool>& cancel,
                                                     const fs::path& root, std::string label,
                                                     const EngineDownload& record,
                                                     const fs::path& runtime_folder,
                                                     const char* program) {
  // Archives land in root/downloads, which download_engines creates first and removes once all
  // four items are in place.
  const fs::path archive = root / layout::DOWNLOADS / record.file_name;
  if (auto fetched = fetch_engine_archive(reporter, cancel, std::move(label), record, archive); !fetched) {
    return std::unexpected(fetched.error());
  }
  // The limit is measured at root, under which both runtime folders lie.
  const std::uint64_t byte_limit = unpack_byte_limit(record.size, root);
  // The program is found and marked in the unpacked tree as read for the
  // link check, before that tree replaces an earlier runtime, so a cancel
  // meanwhile leaves the earlier one in place.
  fs::path server;
  const UnpackedTreeStep find_server = [&](UnpackedTree& tree, int folder) -> Outcome {
    auto found = locate_installed_file(tree, program, cancel);
    if (!found) return std::unexpected(found.error());
    if (auto marked = make_executable_at(folder, found->location); !marked) return marked;
    // The found location is joined to runtime_folder, so the server path points into the installed
    // tree rather than the unpacked one.
    server = runtime_folder / found->reached;
    return {};
  };
  if (auto unpacked = extract_archive(archive, runtime_folder, cancel, byte_limit, find_server);
      !unpacked) {
    return std::unexpected(unpacked.error());
  }
  return server;
}

std::expected<InstalledPaths, std::string> download_engines(const EngineInstallSetup& setup,
                                                            const std::atomic<bool>& cancel,
                                                            const fs::path& root) {
  const EngineDownloads& downloads = setup.downloads;
  // Nothing is fetched unless all four records are complete, so a partly filled downloads file
  // fails before any folder is made.
  if (!downloads.configured()) return std::unexpected(msg::text(msg::DOWNLOAD_NOT_CONFIGURED));
  std::error_code error;
  if (auto made = create_folder_tree(root / layout::DOWNLOADS); !made) {
    return std::unexpected(msg::os_error_text(made.error()));
  }
  // Four steps: two runtime archives and two model files. Writing the template reports no step.
  EngineProgressReporter reporter(4, setup.progress);
  InstalledPaths paths;
  // Downloads record the "cpu" backend for both engines.
  paths.translation_backend = "cpu";
  paths.speech_backend = "cpu";

  auto server = install_runtime(reporter, cancel, root, msg::text(msg::LABEL_DOWNLOAD_LLAMA),
                                downloads.translation_runtime,
                                root / layout::TRANSLATION_RUNTIME / TRANSLATION_RUNTIME_FOLDER,
                                layout::TRANSLATION_SERVER);
  if (!server) return std::unexpected(server.error());
  paths.llama_server = *server;

  // The model is fetched straight to its final path, unlike the runtimes, which are unpacked.
  paths.model_path = root / layout::TRANSLATION_MODELS / downloads.translation_model.file_name;
  if (auto fetched = fetch_engine_archive(reporter, cancel, msg::text(msg::LABEL_DOWNLOAD_PLAMO),
                                          downloads.translation_model, paths.model_path);
      !fetched) {
    return std::unexpected(fetched.error());
  }

  const fs::path templates = root / layout::TEMPLATES;
  if (auto made = create_folder_tree(templates); !made) {
    return std::unexpected(msg::os_error_text(made.error()));
  }
  paths.template_path = templates / layout::TEMPLATE_NAME;
  if (auto written = write_template(paths.template_path); !written) {
    return std::unexpected(written.error());
  }

  auto speech = install_runtime(reporter, cancel, root,
                                msg::text(msg::LABEL_DOWNLOAD_SPEECH_RUNTIME),
                                downloads.speech_runtime,
                                root / layout::SPEECH_RUNTIME / SPEECH_RUNTIME_FOLDER,
                                layout::SPEECH_SERVER);
  if (!speech) return std::unexpected(speech.error());
  paths.speech_executable = *speech;

  paths.speech_model = root / layout::SPEECH_MODELS / downloads.speech_model.file_name;
  if (auto fetched = fetch_engine_archive(reporter, cancel, msg::text(msg::LABEL_DOWNLOAD_NEMOTRON),
                                          downloads.speech_model, paths.speech_model);
      !fetched) {
    return std::unexpected(fetched.error());
  }
  // A failure to remove the downloaded archives is ignored; the installation itself is complete by
  // now.
  fs::remove_all(root / layout::DOWNLOADS, error);
  return paths;
}

std::expected<fs::path, std::string> parent_of_path(const fs::path& path) {
  const fs::path parent = path.parent_path();
  // A bare file name has an empty parent, and "/" is its own parent; neither can name a runtime
  // folder.
  if (parent.empty() || parent == path) {
    return std::unexpected(std::string(msg::INVALID_PATH) + display(path));
  }
  return parent;
}

// Where an import takes each part from, and the paths the records will name.
struct ImportPlan {
  fs::path runtime_source;
  fs::path runtime_target;
  fs::path speech_source;
  fs::path speech_target;
  EngineInstallation source;
  InstalledPaths paths;
};

std::expected<ImportPlan, std::string> plan_import(const fs::path& sibling, const fs::path& root) {
  auto found = read_engine_installation(sibling);
  if (!found) return std::unexpected(found.error());
  ImportPlan plan;
  plan.source = std::move(*found);
  const EngineInstallation& source = plan.source;

  auto runtime_source = parent_of_path(source.llama_server);
  if (!runtime_source) return std::unexpected(runtime_source.error());
  plan.runtime_source = *runtime_source;
  auto speech_folder = parent_of_path(source.speech.executable);
  if (!speech_folder) return std::unexpected(speech_folder.error());
  // The speech source is the folder above the executable's: for an executable at x/bin/server the
  // whole of x is copied. At the top of the path it falls back to the executable's own folder.
  plan.speech_source =
      speech_folder->has_parent_path() && speech_folder->parent_path() != *speech_folder
          ? speech_folder->parent_path()
          : *speech_folder;

  // Everything copied must come from the sibling's own folder.
  for (const fs::path* path : std::initializer_list<const fs::path*>{
           &plan.runtime_source, &source.model_path, &source.template_path, &plan.speech_source,
           &source.speech.model}) {
    // All five copied sources must resolve inside the sibling folder; one that points outside
    // stops the import before anything is copied.
    if (!resolves_inside(*path, sibling)) {
      return std::unexpected(msg::text(msg::RECORD_POINTS_OUTSIDE, display(*path)));
    }
  }

  InstalledPaths& paths = plan.paths;
  // Targets keep the sibling's last folder and file names under this root's layout: a server at
  // S/rt/b1/server becomes root/data/engine/runtime/b1/server.
  plan.runtime_target = root / layout::TRANSLATION_RUNTIME / plan.runtime_source.filename();
  paths.llama_server = plan.runtime_target / source.llama_server.filename();
  paths.model_path = root / layout::TRANSLATION_MODELS / source.model_path.filename();
  paths.template_path = root / layout::TEMPLATES / source.template_path.filename();
  paths.translation_backend = source.use_gpu ? "gpu" : "cpu";

  const fs::path speech_relative = source.speech.executable.lexically_relative(plan.speech_source);
  // A relative path starting with ".." would place the executable outside the copied speech
  // folder. An empty one means the two could not be related.
  if (speech_relative.empty() || *speech_relative.begin() == "..") {
    return std::unexpected(std::string(msg::PREFIX_NOT_FOUND));
  }
  plan.speech_target = root / layout::SPEECH_RUNTIME / plan.speech_source.filename();
  paths.speech_executable = plan.speech_target / speech_relative;
  paths.speech_model = root / layout::SPEECH_MODELS / source.speech.model.filename();
  // The speech backend is recorded as "imported", while the translation backend follows the
  // sibling's use_gpu.
  paths.speech_backend = "imported";
  return plan;
}

std::uint64_t size_or_zero(const fs::path& file) {
  std::error_code error;
  const auto size = fs::file_size(file, error);
  return error ? 0 : size;
}

std::expected<InstalledPaths, std::string> import_engines(const EngineInstallSetup& setup,
                                                          const std::atomic<bool>& cancel,
                                                          const fs::path& root,
                                                          const std::optional<std::string>& page_root) {
  const auto sibling = probe_engine_status(page_root, setup.places);
  if (!sibling) return std::unexpected(msg::text(msg::SIBLING_NOT_FOUND));
  auto planned = plan_import(*sibling, root);
  if (!planned) return std::unexpected(planned.error());
  const ImportPlan& plan = *planned;
  const EngineInstallation& source = plan.source;
  const InstalledPaths& paths = plan.paths;

  // Five steps: two runtime folders, the translation model, the template and the speech model.
  EngineProgressReporter reporter(5, setup.progress);
  // Each step runs only when the previous one succeeded, and the first error is the one returned.
  Outcome step = import_engine_item(reporter, cancel, setup.places,
                                    msg::text(msg::LABEL_COPY_RUNTIME), plan.runtime_source,
                                    plan.runtime_target);
  if (step) {
    step = import_engine_file(reporter, cancel, msg::text(msg::LABEL_COPY_PLAMO),
                              source.model_path, paths.model_path);
  }
  if (step) {
    step = import_engine_file(reporter, cancel, msg::text(msg::LABEL_COPY_TEMPLATE),
                              source.template_path, paths.template_path);
  }
  if (step) {
    step = import_engine_item(reporter, cancel, setup.places,
                              msg::text(msg::LABEL_COPY_SPEECH_RUNTIME), plan.speech_source,
                              plan.speech_target);
  }
  if (step) {
    step = import_engine_file(reporter, cancel, msg::text(msg::LABEL_COPY_NEMOTRON),
                              source.speech.model, paths.speech_model);
  }
  // The owner execute bit is set on both server programs after all copies, whatever modes the
  // copies left.
  if (step) step = make_executable(paths.llama_server);
  if (step) step = make_executable(paths.speech_executable);
  if (!step) return std::unexpected(step.error());
  return paths;
}

Outcome write_records(const fs::path& root, const InstalledPaths& paths) {
  const nlohmann::json translation = {
      {"backend", paths.translation_backend},
      {"llama_server", display(paths.llama_server)},
      {"model_path", display(paths.model_path)},
      {"template_path", display(paths.template_path)},
      {"version", 1},
  };
  const nlohmann::json speech = {
      {"backend", paths.speech_backend},
      {"executable", display(paths.speech_executable)},
      {"model", display(paths.speech_model)},
      {"version", 1},
  };
  if (auto written = write_installation_json(translation, root / layout::TRANSLATION_RECORD); !written) {
    return written;
  }
  return write_installation_json(speech, root / layout::SPEECH_RECORD);
}

}  // namespace

std::optional<std::uint64_t> engine_import_bytes(const fs::path& sibling) {
  // An empty root is enough here, since only the plan's source paths are used.
  auto plan = plan_import(sibling, fs::path());
  if (!plan) return std::nullopt;
  std::uint64_t total = size_or_zero(plan->source.model_path) +
                        size_or_zero(plan->source.template_path) +
                        size_or_zero(plan->source.speech.model);
  // The walks use a flag that is never set. Any walk failure gives no estimate rather than a
  // partial count.
  const std::atomic<bool> never_cancelled{false};
  for (const fs::path* folder : {&plan->runtime_source, &plan->speech_source}) {
    auto files = walk_directory(*folder, never_cancelled, IMPORT_SIZE_ENTRY_LIMIT);
    if (!files) return std::nullopt;
    // Files that vanish or cannot be sized count as 0 bytes.
    for (const auto& file : *files) total += size_or_zero(file.path);
  }
  return total;
}

std::optional<fs::path> probe_engine_status(const std::optional<std::string>& root,
                                            const EngineSetupPlaces& places) {
  for (const auto& candidate : find_sibling_app_folder(root, places)) {
    // The engine root itself is skipped, because importing from it would copy the installation
    // onto itself.
    if (places.engine_root && same_folder_path(candidate, *places.engine_root)) continue;
    // The first candidate whose records read back with all files present wins, so the order of the
    // list sets the priority.
    if (read_engine_installation(candidate)) return candidate;
  }
  return std::nullopt;
}

std::expected<void, std::string> run_engine_install(const EngineInstallSetup& setup,
                                                    const std::atomic<bool>& cancel,
                                                    std::string_view source,
                                                    const std::optional<std::string>& root) {
  // Without an engine root there is nowhere to install, so nothing is touched.
  if (!setup.places.engine_root) return std::unexpected(std::string(msg::NO_LOCAL_APP_DATA));
  // The records of an earlier installation stay until this one is complete:
  // the files they name are replaced only whole (a file by a rename, an
  // unpacked folder by a swap), so a failure or a cancel midway leaves a
  // working installation usable.
  const fs::path& engine_root = *setup.places.engine_root;

  std::expected<InstalledPaths, std::string> installed;
  // source is compared exactly; any other text, including another letter case, is rejected and
  // quoted in the error.
  if (source == "download") {
    installed = download_engines(setup, cancel, engine_root);
  } else if (source == "import") {
    installed = import_engines(setup, cancel, engine_root, root);
  } else {
    return std::unexpected(std::string(msg::UNKNOWN_SOURCE) + std::string(source));
  }
  if (!installed) {
    // Records are only removed here, never rewritten, so a failed run leaves no record naming its
    // own unfinished files.
    keep_records_only_if_working(engine_root);
    return std::unexpected(installed.error());
  }

  // Records are written only for a finished installation, and removed again
  // unless both read back with every file in place.
  Outcome outcome = write_records(engine_root, *installed);
  if (outcome) {
    // Reading back confirms that the stored paths relocate onto engine_root and that every file
    // exists. Its error text becomes the result.
    auto check = read_engine_installation(engine_root);
    if (!check) outcome = std::unexpected(check.error());
  }
  // A failed write may leave one record new and one old; both are dropped unless together they
  // still describe working files.
  if (!outcome) keep_records_only_if_working(engine_root);
  return outcome;
}

}  // namespace ardevo
