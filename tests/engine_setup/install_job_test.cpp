/*
 * Tests the install job directly, apart from the command layer. A Machine holds a temporary home,
 * the search places, a progress log and a cancel flag, and calls run_engine_install. The tests
 * cover the ordered sibling search, imports from sibling installations and refusals when records
 * point outside the sibling or at the home folder. They also cover cancels, full disks, costly
 * link trees, FIFOs and over-long paths, downloads from a local HTTP host, and reinstalls. Those
 * reinstalls must keep or remove earlier records according to what is still in place. Helper types
 * shape unusual trees and keep them alive until an import has ended.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include "core/handles.h"
#include "engine_setup/chat_template.h"
#include "engine_setup/deep_tree.h"
#include "engine_setup/engine_setup.h"
#include "engine_setup/install_job.h"
#include "engine_setup/messages.h"
#include "engine_test_support.h"
#include "fakes/http_file_server.h"
#include "files/test_support.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ArchiveEntry;
using testing::TempDir;
using testing::write_file;

// A home with Desktop and Downloads and an engine root; no template file
// anywhere: the program carries its own.
struct Machine {
  // Everything the test writes lies below this TempDir and is removed with it.
  TempDir dir;
  fs::path home = dir / "home";
  fs::path desktop = home / "Desktop";
  fs::path downloads = home / "Downloads";
  // The engine root is only a path here; the tests that expect it to exist create it.
  fs::path root = home / ".local/share/com.tovaro.velparo/live-translate";
  testing::ProgressLog log;
  // Read by the job during a run; tests set it from progress hooks or before the call to make the
  // job stop.
  std::atomic<bool> cancel{false};
  EngineInstallSetup setup;

  Machine() {
    fs::create_directories(desktop);
    fs::create_directories(downloads);
    // The engine root is the first field of places; the other two are the folder lists the search
    // uses.
    setup.places = {root, {desktop, downloads, home}, {"/", home, desktop, downloads}};
    // Tests that replace setup.progress stop recording, so their log stays empty.
    setup.progress = log.sink();
  }
  std::expected<void, std::string> install(std::string_view source,
                                           std::optional<std::string> page_root = {}) {
    return run_engine_install(setup, cancel, source, page_root);
  }
  std::vector<std::pair<int, std::string>> steps() const {
    std::vector<std::pair<int, std::string>> out;
    for (const auto& event : log.events()) {
      // Keeps the first event of each step with done equal to 0, and skips repeats of the step
      // just recorded, which gives one (step, label) pair per step begun.
      if (event["done"] == 0 && (out.empty() || out.back().first != event["step"])) {
        out.emplace_back(event["step"].get<int>(), event["label"].get<std::string>());
      }
    }
    return out;
  }
};

// Only folders whose names start with the sibling's name in any case are listed; the zip file and
// "other" are left out. Desktop comes before Downloads, and the engine root always comes first.
TEST(SiblingSearch, candidates_come_in_base_order_with_names_descending) {
  Machine m;
  fs::create_directories(m.downloads / "Quenlit-1.0");
  fs::create_directories(m.downloads / "quenlit-2.0");
  fs::create_directories(m.desktop / "QUENLIT-beta");
  write_file(m.desktop / "quenlit.zip", "");
  fs::create_directories(m.home / "other");
  const auto list = find_sibling_app_folder(std::nullopt, m.setup.places);
  EXPECT_EQ(list, (std::vector<fs::path>{m.root, m.desktop / "QUENLIT-beta",
                                         m.downloads / "quenlit-2.0", m.downloads / "Quenlit-1.0"}));
}

TEST(SiblingSearch, a_page_root_comes_second_as_given_wherever_it_lies) {
  Machine m;
  fs::create_directories(m.downloads / "Quenlit-1.0");
  const fs::path sibling = m.downloads / "Quenlit-1.0";
  struct Case {
    std::optional<std::string> root;
    std::vector<fs::path> expected;
  };
  // Absent, empty and blank roots add nothing. Other roots are trimmed of surrounding whitespace
  // and kept as given, with a trailing slash or a missing folder, and listed right after the
  // engine root.
  const std::vector<Case> cases = {
      {std::nullopt, {m.root, sibling}},
      {"", {m.root, sibling}},
      {" \t ", {m.root, sibling}},
      {sibling.string() + "/", {m.root, sibling.string() + "/", sibling}},
      {"  " + (m.dir / "portable").string() + "\n", {m.root, m.dir / "portable", sibling}},
      {(m.dir / "not there").string(), {m.root, m.dir / "not there", sibling}},
      {"/", {m.root, "/", sibling}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_sibling_app_folder(c.root, m.setup.places), c.expected) << c.root.value_or("(none)");
  }
}

TEST(InstallJob, import_copies_five_steps_and_writes_both_records) {
  // Runs once per backend because the translation record's use_gpu follows the sibling's backend.
  for (const std::string backend : {"gpu", "cpu"}) {
    Machine m;
    const fs::path sibling = m.downloads / "Quenlit-1.0";
    testing::make_sibling_installation(sibling, "/old/Quenlit", backend);
    auto installed = m.install("import");
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(m.steps(), (std::vector<std::pair<int, std::string>>{
                             {1, "Copying the translation runtime"},
                             {2, "Copying the translation model (PLaMo)"},
                             {3, "Copying the translation template"},
                             {4, "Copying the speech-recognition runtime"},
                             {5, "Copying the speech model (Nemotron)"}}));
    for (const auto& event : m.log.events()) EXPECT_EQ(event["steps"], 5);
    // The first event's total covers the whole runtime folder: 3 MiB for the library plus 10 bytes
    // for the server script.
    EXPECT_EQ(m.log.events().front()["total"], (3u << 20) + 10u) << "the runtime folder's bytes";

    auto read = read_engine_installation(m.root);
    ASSERT_TRUE(read) << read.error();
    // The sibling's records named /old/Quenlit, and the new records name files under this
    // machine's engine root.
    EXPECT_EQ(read->llama_server, m.root / "data/engine/runtime/llama-gpu/llama-server");
    EXPECT_EQ(read->speech.executable,
              m.root / "data/nemotron/runtime/nemo-speech-0.3.0/bin/nemo-speech");
    EXPECT_EQ(read->use_gpu, backend == "gpu");
    const auto record = testing::read_file(m.root / "data/nemotron/installation.json");
    // The speech record is rewritten with the backend "imported" rather than the sibling's.
    EXPECT_NE(record.find("\"backend\": \"imported\""), std::string::npos);
    const auto perms = fs::status(read->speech.executable).permissions();
    EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(testing::read_file(read->model_path), testing::pattern_bytes(2 << 20, 8));
  }
}

TEST(InstallJob, import_from_a_picked_folder_outside_the_searched_places) {
  Machine m;
  const fs::path picked = m.dir / "media/usb/engines";
  testing::make_sibling_installation(picked, "/old/Quenlit");
  auto installed = m.install("import");
  ASSERT_FALSE(installed) << "not found without the pick";
  EXPECT_EQ(installed.error(), "Couldn't find the Quenlit folder");
  // Passing the folder as the page root makes it a candidate, so the same sibling now imports.
  installed = m.install("import", picked.string());
  ASSERT_TRUE(installed) << installed.error();
  auto read = read_engine_installation(m.root);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(testing::read_file(read->model_path), testing::pattern_bytes(2 << 20, 8));
  EXPECT_TRUE(fs::exists(read->speech.executable));
}

TEST(InstallJob, a_second_import_counts_files_already_in_place_without_copying) {
  Machine m;
  testing::make_sibling_installation(m.downloads / "Quenlit-1.0", "/old/Quenlit");
  ASSERT_TRUE(m.install("import"));
  const auto model = m.root / "data/engine/models/plamo.gguf";
  // Replaces the copied model with other bytes of the same size; the second import leaves them as
  // they are.
  write_file(model, std::string(2 << 20, 'k'));  // same size, other bytes
  ASSERT_TRUE(m.install("import"));
  EXPECT_EQ(testing::read_file(model), std::string(2 << 20, 'k'));
}

TEST(InstallJob, the_programs_own_root_is_never_the_sibling) {
  Machine m;
  // Even a complete installation in the engine root is never taken as a sibling, and a trailing
  // slash does not change that.
  testing::make_sibling_installation(m.root, "/old/Quenlit");
  EXPECT_FALSE(probe_engine_status((m.root.string() + "/"), m.setup.places));
  auto installed = m.install("import");
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "Couldn't find the Quenlit folder");
  // The refused import leaves the existing installation readable.
  EXPECT_TRUE(read_engine_installation(m.root)) << "a working installation stays";
}

TEST(InstallJob, an_import_that_would_copy_user_folders_or_leave_the_sibling_is_refused) {
  struct Case {
    std::string runtime_server;  // where the sibling's record puts llama-server
    std::string expected_start;
  };
  Machine probe;
  // The server is placed in the home folder, in Downloads (which holds the sibling), and in a
  // folder beside the home. Every one lies outside the sibling, so each import is refused before
  // copying anything.
  const std::vector<Case> cases = {
      {"HOME/llama-server", "The Quenlit folder's setup points outside the folder: "},
      {"HOME/Downloads/llama-server", "The Quenlit folder's setup points outside the folder: "},
      {"OUT/bin/llama-server", "The Quenlit folder's setup points outside the folder: "},
  };
  for (const auto& c : cases) {
    Machine m;
    const fs::path sibling = m.downloads / "Quenlit-1.0";
    // The records store the sibling's own path, so its other entries point inside it and only the
    // server entry points outside.
    testing::make_sibling_installation(sibling, sibling);
    std::string server = c.runtime_server;
    // Swaps the four-character prefix for the home folder or for the out folder in the TempDir.
    server.replace(0, 4, c.runtime_server.starts_with("HOME") ? m.home.string() : (m.dir / "out").string());
    fs::create_directories(fs::path(server).parent_path());
    write_file(server, "");
    auto record = nlohmann::json::parse(testing::read_file(sibling / "data/engine/installation.json"));
    record["llama_server"] = server;
    write_file(sibling / "data/engine/installation.json", record.dump());
    auto installed = m.install("import");
    ASSERT_FALSE(installed) << server;
    EXPECT_TRUE(installed.error().starts_with(c.expected_start)) << installed.error();
    EXPECT_FALSE(fs::exists(m.root / "data/engine/runtime")) << "nothing was copied";
  }
}

TEST(InstallJob, a_sibling_link_to_the_home_folder_never_copies_the_home_folder) {
  Machine m;
  // Turns the home folder itself into a complete sibling; the only way to reach it through the
  // search is the link in Downloads.
  testing::make_sibling_installation(m.home, m.home);
  write_file(m.home / "llama-server", "");
  auto record = nlohmann::json::parse(testing::read_file(m.home / "data/engine/installation.json"));
  record["llama_server"] = (m.home / "llama-server").string();
  write_file(m.home / "data/engine/installation.json", record.dump());
  fs::create_directory_symlink(m.home, m.downloads / "Quenlit-link");
  auto installed = m.install("import");
  ASSERT_FALSE(installed);
  // The message names the resolved home folder, not the link through which the search reached it.
  EXPECT_EQ(installed.error(), "This folder is not an engine folder and is not copied: " + m.home.string());
  EXPECT_FALSE(fs::exists(m.root / "data/engine/runtime"));

  // The same when the page names the home folder itself.
  fs::remove(m.downloads / "Quenlit-link");
  installed = m.install("import", m.home.string());
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "This folder is not an engine folder and is not copied: " + m.home.string());
  EXPECT_FALSE(fs::exists(m.root / "data/engine/runtime"));
}

TEST(InstallJob, a_cancel_during_a_copy_leaves_no_part_file_and_no_record) {
  Machine m;
  testing::make_sibling_installation(m.downloads / "Quenlit-1.0", "/old/Quenlit");
  // Replacing the sink means no events are logged; the cancel is set as step 2 begins.
  m.setup.progress = [&](const nlohmann::json& event) {
    if (event["step"] == 2) m.cancel = true;
  };
  auto installed = m.install("import");
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "Cancelled");
  // The model was the file being copied when cancelled, and its .part file is gone afterwards.
  EXPECT_FALSE(fs::exists(m.root / "data/engine/models/plamo.gguf.part"));
  EXPECT_FALSE(fs::exists(m.root / "data/engine/installation.json"));
  EXPECT_FALSE(fs::exists(m.root / "data/nemotron/installation.json"));
}

// A sibling whose translation runtime holds 2,000 links of 700 "x/.." pairs
// each (link i names link i + 1, every 40th the folder bin): the walk before
// the copy reads the cancel flag at its first entry, so a cancel answers
// "Cancelled" before any step begins. Following the links by their paths
// took over 100 s of processor time before the flag was read; 20 s are
// allowed here.
TEST(InstallJob, an_import_of_a_runtime_whose_links_are_costly_answers_a_cancel_at_once) {
  Machine m;
  const fs::path sibling = m.downloads / "Quenlit-1.0";
  testing::make_sibling_installation(sibling, "/old/Quenlit");
  const fs::path runtime = sibling / "data/engine/runtime/llama-gpu";
  fs::create_directories(runtime / "bin");
  write_file(runtime / "bin/llama-quantize", "12345");
  testing::make_costly_links(runtime, 2000, "bin");
  // Set before the call, so a job that reads the flag at its first entry stops at once.
  m.cancel = true;
  // The import runs in a forked child, so the child's progress log is unreachable here; its event
  // count travels back inside the answer. Files it writes are still visible to the checks below.
  const auto answer = testing::answer_within_processor_time(20, [&] {
    const auto installed = m.install("import");
    return (installed ? std::string("installed") : installed.error()) + ", progress events: " +
           std::to_string(m.log.events().size());
  });
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "Cancelled, progress events: 0");
  EXPECT_FALSE(fs::exists(m.root / "data/engine/runtime")) << "nothing was copied";
  EXPECT_FALSE(fs::exists(m.root / "data/engine/installation.json"));
}

// The regular files below `folder`, as paths below it, sorted.
std::vector<std::string> files_below(const fs::path& folder) {
  // The first error stops the walk quietly and returns what was found so far. Links to folders are
  // not entered, while a link to a file counts, since is_regular_file follows links.
  std::vector<std::string> found;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (it->is_regular_file()) found.push_back(it->path().lexically_relative(folder).string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// A writer that waits on its own thread for someone to open `fifo` for
// reading, then closes at once: a reader that waits for a writer gets the
// end of the stream instead of waiting for ever. When it goes it opens the
// pipe for reading itself, so a writer nobody met is let go too.
class FifoWriter {
 public:
  explicit FifoWriter(fs::path fifo) : fifo_(std::move(fifo)) {
    if (::mkfifo(fifo_.c_str(), 0644) != 0) throw std::runtime_error("no fifo");
    // Opening the FIFO for writing blocks until a reader opens it. The descriptor is a temporary
    // and closes at once, so the reader sees the end of the stream.
    writer_ = std::thread([this] { UniqueFd(::open(fifo_.c_str(), O_WRONLY | O_CLOEXEC)); });
  }
  ~FifoWriter() {
    // Opening a non-blocking reader lets a writer still waiting in open return. The reader must be
    // opened before the join, or the join would wait for ever.
    UniqueFd reader(::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    writer_.join();
  }

 private:
  fs::path fifo_;
  std::thread writer_;
};

// Folders of 200-character names, 24 deep, with a file "f" in each: deeper
// than a path may be, so it is made and removed through descriptors.
class DeepTree {
 public:
  // Each level takes 200 characters plus a slash, so 24 levels make 4,824 characters, more than a
  // Linux path may hold. Every step therefore works from the descriptor of the level above.
  explicit DeepTree(fs::path folder) : folder_(std::move(folder)) {
    fs::create_directories(folder_);
    UniqueFd at(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::string name(200, 'd');
    for (int level = 0; level < 24; ++level) {
      UniqueFd file(::openat(at.get(), "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
      if (!file || ::write(file.get(), "f", 1) != 1 || ::mkdirat(at.get(), name.c_str(), 0755) != 0) {
        throw std::runtime_error("cannot make the deep tree");
      }
      // Assigning the new level's descriptor closes the one for the level above.
      at = UniqueFd(::openat(at.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!at) throw std::runtime_error("cannot open the deep tree");
    }
  }
  ~DeepTree() {
    // Removes the tree through its parent's descriptor and the folder's name, since its full paths
    // are too long to use.
    UniqueFd parent(::open(folder_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    remove_tree_at(parent.get(), folder_.filename().string());
  }

 private:
  fs::path folder_;
};

// Sibling runtimes of several shapes: each is copied whole, every file under
// every name by which following links reaches it, or the import is refused
// with a text that names the step, the file (shortened) and the reason.
TEST(InstallJob, sibling_runtimes_are_copied_whole_under_every_name_or_refused_by_name) {
  struct Case {
    std::string name;
    // Shapes the sibling's runtimes; what it answers lives until the import
    // has ended.
    std::function<std::shared_ptr<void>(Machine& m, const fs::path& runtime, const fs::path& speech)> shape;
    // The files of the copied translation and speech runtimes.
    std::vector<std::string> runtime_files;
    std::vector<std::string> speech_files;
    // The refusal instead, "SIBLING/<path>" standing for that path in the
    // sibling's folder as messages show it (shortened when long) and "*" for
    // the start of a path in it cut short by "…".
    std::string refusal{};
  };
  const std::vector<std::string> runtime_files{"lib/libllama.so", "llama-server"};
  const std::vector<std::string> speech_files{"bin/nemo-speech"};
  const std::vector<Case> cases = {
      {"one folder under several names, lib64 among them",
       [](Machine&, const fs::path& runtime, const fs::path&) {
         // Creates four links to lib, so the copy must contain libllama.so under all five names.
         for (const char* name : {"aa-current", "m-current", "zz-current", "lib64"}) {
           fs::create_directory_symlink("lib", runtime / name);
         }
         return nullptr;
       },
       {"aa-current/libllama.so", "lib/libllama.so", "lib64/libllama.so", "llama-server",
        "m-current/libllama.so", "zz-current/libllama.so"},
       speech_files},
      {"the speech programs in bin -> v2/bin",
       [](Machine&, const fs::path&, const fs::path& speech) {
         fs::create_directories(speech / "v2");
         // The real folder moves to v2/bin and bin becomes a relative link to it, so both names
         // must be copied.
         fs::rename(speech / "bin", speech / "v2/bin");
         fs::create_directory_symlink("v2/bin", speech / "bin");
         return nullptr;
       },
       runtime_files, {"bin/nemo-speech", "v2/bin/nemo-speech"}},
      {"an absolute link written through a home folder that is itself a link",
       [](Machine& m, const fs::path& runtime, const fs::path&) {
         // The home becomes a link to real-home, and the runtime link below is absolute and
         // written through that linked home.
         fs::rename(m.home, m.dir / "real-home");
         fs::create_directory_symlink(m.dir / "real-home", m.home);
         fs::create_directory_symlink(runtime / "lib", runtime / "lib64");  // runtime lies below m.home
         return nullptr;
       },
       {"lib/libllama.so", "lib64/libllama.so", "llama-server"}, speech_files},
      {"a FIFO, with a writer waiting for a reader",
       [](Machine&, const fs::path& runtime, const fs::path&) {
         // The writer waits in open until someone reads, so an import that opened the pipe would
         // block without it.
         return std::make_shared<FifoWriter>(runtime / "pipe");
       },
       {}, {},
       "Copying the translation runtime failed on SIBLING/data/engine/runtime/llama-gpu/pipe: "
       "Not a regular file (a pipe, a socket or a device)"},
      {"a tree deeper than a path may be, with a file at every level",
       [](Machine&, const fs::path& runtime, const fs::path&) {
         return std::make_shared<DeepTree>(runtime / "deep");
       },
       {}, {},
       "Copying the translation runtime failed on *ddddddddddddddddddddddddddddddd/f: "
       "File name too long (os error 36)"},
      {"a folder that links reach under more names than the copy's bound",
       [](Machine&, const fs::path& runtime, const fs::path&) {
         // t0 holds a file; each t<k> links twice to t<k - 1>: 2^20 names.
         fs::create_directories(runtime / "t0");
         write_file(runtime / "t0/f", "f");
         for (int k = 1; k <= 20; ++k) {
           const fs::path level = runtime / ("t" + std::to_string(k));
           fs::create_directories(level);
           for (const char* name : {"a", "b"}) {
             fs::create_directory_symlink("../t" + std::to_string(k - 1), level / name);
           }
         }
         return nullptr;
       },
       {}, {},
       "Copying the translation runtime failed on SIBLING/data/engine/runtime/llama-gpu: "
       "The folder holds too many files"},
  };
  for (const auto& c : cases) {
    Machine m;
    const fs::path sibling = m.downloads / "Quenlit-1.0";
    testing::make_sibling_installation(sibling, "/old/Quenlit");
    const fs::path runtime = sibling / "data/engine/runtime/llama-gpu";
    const fs::path speech = sibling / "data/nemotron/runtime/nemo-speech-0.3.0";
    std::expected<void, std::string> installed;
    {
      // The object that c.shape returns is destroyed at the end of this block, after the import
      // has returned.
      const auto kept = c.shape(m, runtime, speech);
      installed = m.install("import");
    }
    if (!c.refusal.empty()) {
      EXPECT_FALSE(installed) << c.name;
      if (installed) continue;
      // Refusals are bounded to 300 bytes, which is why long paths get shortened.
      EXPECT_LE(installed.error().size(), 300u) << c.name;
      std::string expected = c.refusal;
      if (auto at = expected.find("SIBLING"); at != std::string::npos) {
        const auto end = expected.find(": ", at);
        // Skips the 8 characters of "SIBLING/" to take the relative path that ends before ": ". It
        // then swaps in the path as the messages shorten it.
        const std::string relative = expected.substr(at + 8, end - at - 8);
        expected.replace(at, end - at, engine_messages::shortened_path(sibling / relative));
      }
      const auto star = expected.find('*');
      if (star == std::string::npos) {
        EXPECT_EQ(installed.error(), expected) << c.name;
      } else {
        const std::string& error = installed.error();
        // The deep-tree refusal is too long to give in full, so only its start and end are fixed,
        // and the path between them must be non-empty.
        const std::string head = expected.substr(0, star);
        const std::string tail = expected.substr(star + 1);
        EXPECT_TRUE(error.starts_with(head) && error.ends_with(tail) &&
                    error.size() > head.size() + tail.size())
            << c.name << ": " << error;
        if (error.size() <= head.size() + tail.size()) continue;
        const std::string path = error.substr(head.size(), error.size() - head.size() - tail.size());
        // A shortened path keeps the first 40 bytes of the sibling's path, followed by the
        // ellipsis.
        EXPECT_TRUE(path.starts_with(sibling.string().substr(0, 40) + "…")) << c.name << ": " << path;
      }
      EXPECT_FALSE(read_engine_installation(m.root)) << c.name << ": no record";
      continue;
    }
    EXPECT_TRUE(installed) << c.name << ": " << (installed ? "" : installed.error());
    EXPECT_TRUE(read_engine_installation(m.root)) << c.name;
    const fs::path runtime_copy = m.root / "data/engine/runtime/llama-gpu";
    const fs::path speech_copy = m.root / "data/nemotron/runtime/nemo-speech-0.3.0";
    EXPECT_EQ(files_below(runtime_copy), c.runtime_files) << c.name;
    EXPECT_EQ(files_below(speech_copy), c.speech_files) << c.name;
    // Each name holds the bytes the sibling shows under it, and names of one
    // file of the sibling are names of one file in the copy: stored once.
    const auto check_copy = [&](const fs::path& source, const fs::path& copy,
                                const std::vector<std::string>& files) {
      for (const auto& file : files) {
        // Compares the bytes under each name in the copy with those under the same name in the
        // sibling.
        EXPECT_TRUE(testing::read_file(copy / file) == testing::read_file(source / file)) << c.name << ": " << file;
        for (const auto& other : files) {
          // Two names are one file in the copy exactly when they are one file in the sibling, so
          // files reached by several names are stored once.
          EXPECT_EQ(fs::equivalent(copy / file, copy / other), fs::equivalent(source / file, source / other))
              << c.name << ": " << file << " and " << other;
        }
      }
    };
    check_copy(runtime, runtime_copy, c.runtime_files);
    check_copy(speech, speech_copy, c.speech_files);
  }
}

TEST(InstallJob, a_copy_that_fills_the_disk_gives_the_disk_message_and_removes_the_part_file) {
  Machine m;
  testing::make_sibling_installation(m.downloads / "Quenlit-1.0", "/old/Quenlit");
  std::expected<void, std::string> installed;
  {
    // At 1 MiB the 3 MiB library is the first write to fail. The limit lifts when this block ends,
    // before the checks.
    testing::FileSizeLimit limit(1 << 20);
    installed = m.install("import");
  }
  ASSERT_FALSE(installed);
  // The step, the file being written (its path shortened when long) and the reason.
  EXPECT_EQ(installed.error(),
            "Copying the translation runtime failed on " +
                engine_messages::shortened_path(m.root / "data/engine/runtime/llama-gpu/lib/libllama.so.part") +
                ": Couldn't write the file (the disk may be full): File too large (os error 27)");
  EXPECT_FALSE(fs::exists(m.root / "data/engine/runtime/llama-gpu/lib/libllama.so.part"));
  EXPECT_FALSE(fs::exists(m.root / "data/engine/installation.json"));
}

TEST(InstallJob, sources_are_checked_exactly) {
  Machine m;
  // Sources are compared case-sensitively, so "Download" is unknown.
  auto installed = m.install("Download");
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "unknown source: Download");
  // Without an engine root, even a valid source fails with this message.
  m.setup.places.engine_root.reset();
  EXPECT_EQ(m.install("download").error(), "LocalAppData not found");
}

TEST(InstallJob, a_download_without_a_configured_source_fails_at_once) {
  Machine m;
  // A record with a name and size but no URL or digest makes the download fail before any step is
  // reported.
  m.setup.downloads.translation_model = {"model.gguf", "", "", 573123200};
  auto installed = m.install("download");
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(),
            "This build has no download source configured for the translation engine. Import it "
            "from the Quenlit folder instead");
  EXPECT_TRUE(m.log.events().empty());
}

// Four files served by a local host, as the download records name them.
struct DownloadHost {
  testing::HttpFileServer server;
  EngineDownloads records;

  // Serves `body` under /name and returns a record with its URL, digest and size, as the installer
  // checks them.
  EngineDownload serve(const std::string& name, const std::string& body) {
    server.serve("/" + name, {.body = body});
    return {name, server.url("/" + name), testing::sha256_hex(body), body.size()};
  }
  DownloadHost(const TempDir& dir) {
    const fs::path llama = dir / "llama.tar.gz";
    // The translation runtime is a tar.gz holding build/bin/llama-server, and the speech runtime
    // is a ZIP holding its program under nemo/bin.
    testing::write_archive(llama, {{"build/bin/", "", ArchiveEntry::folder},
                                   {"build/bin/llama-server", "#!/bin/sh\n"}},
                           true);
    const fs::path speech = dir / "speech.zip";
    testing::write_archive(speech, {{"nemo/bin/nemo-speech", "#!/bin/sh\n"}});
    records.translation_runtime = serve("llama-b12119-bin-ubuntu-x64.tar.gz", testing::read_file(llama));
    records.translation_model = serve("plamo.gguf", testing::pattern_bytes(500'000, 2));
    records.speech_runtime = serve("nemo-speech-0.3.0-linux-x86_64-cpu.zip", testing::read_file(speech));
    records.speech_model = serve("nemotron.gguf", testing::pattern_bytes(400'000, 3));
  }
};

TEST(InstallJob, a_download_runs_four_steps_unpacks_and_leaves_no_downloads_folder) {
  Machine m;
  DownloadHost host(m.dir);
  m.setup.downloads = host.records;
  // Places an older template beforehand; the download must replace it with the program's own.
  fs::create_directories(m.root / "data/engine/templates");
  write_file(m.root / "data/engine/templates/plamo-translate.jinja", "an older template");
  auto installed = m.install("download");
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(m.steps(), (std::vector<std::pair<int, std::string>>{
                           {1, "Downloading the translation runtime (llama.cpp)"},
                           {2, "Downloading the translation model (PLaMo)"},
                           {3, "Downloading the speech-recognition runtime"},
                           {4, "Downloading the speech model (Nemotron)"}}));
  // The first step's total is the size of the translation runtime record.
  EXPECT_EQ(m.log.events()[0]["total"], host.records.translation_runtime.size);
  // The downloads folder under the root is gone after a successful run.
  EXPECT_FALSE(fs::exists(m.root / "downloads"));
  auto read = read_engine_installation(m.root);
  ASSERT_TRUE(read) << read.error();
  // The translation runtime is expected under runtime/llama-b12119-cpu, with the archive's
  // build/bin path kept below it.
  EXPECT_EQ(read->llama_server, m.root / "data/engine/runtime/llama-b12119-cpu/build/bin/llama-server");
  // The program's own template, byte for byte as the source tree holds it.
  EXPECT_EQ(read->template_path, m.root / "data/engine/templates/plamo-translate.jinja");
  EXPECT_EQ(testing::read_file(read->template_path), testing::read_file(CHAT_TEMPLATE_SOURCE));
  EXPECT_EQ(testing::read_file(read->template_path), TRANSLATION_CHAT_TEMPLATE);
  const auto perms = fs::status(read->speech.executable).permissions();
  EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
  const auto record = testing::read_file(m.root / "data/engine/installation.json");
  EXPECT_NE(record.find("\"backend\": \"cpu\""), std::string::npos);
  // The record ends with the version key followed by a newline and the closing brace.
  EXPECT_TRUE(record.ends_with("\"version\": 1\n}"));
}

// A machine with the engines installed from the download host, whose next
// installation downloads another translation runtime.
struct Reinstall {
  Machine m;
  DownloadHost host{m.dir};

  Reinstall() {
    m.setup.downloads = host.records;
    // Throws rather than asserting, since this runs in a constructor.
    if (!m.install("download")) throw std::runtime_error("the first installation failed");
  }
  void serve_translation_runtime(const std::vector<ArchiveEntry>& entries) {
    const fs::path archive = m.dir / "next-runtime.tar.gz";
    testing::write_archive(archive, entries, true);
    // Serves the new archive under the same name and points the machine's records at it, so the
    // next install downloads it.
    host.records.translation_runtime = host.serve("llama-b12119-bin-ubuntu-x64.tar.gz", testing::read_file(archive));
    m.setup.downloads = host.records;
  }
};

TEST(InstallJob, a_failed_reinstall_keeps_a_working_installation_and_its_records) {
  Machine m;
  DownloadHost host(m.dir);
  m.setup.downloads = host.records;
  ASSERT_TRUE(m.install("download"));
  const std::string translation_record = testing::read_file(m.root / "data/engine/installation.json");
  const std::string speech_record = testing::read_file(m.root / "data/nemotron/installation.json");

  // The new translation runtime holds a link that leads out of its folder.
  const fs::path bad = m.dir / "bad.tar.gz";
  // build/x names ".." and build/y names "x/../..", so both lead out of the runtime's folder.
  testing::write_archive(bad, {{"build/bin/", "", ArchiveEntry::folder},
                               {"build/bin/llama-server", "#!/bin/sh\nnew\n"},
                               {"build/x", "", ArchiveEntry::link, ".."},
                               {"build/y", "", ArchiveEntry::link, "x/../.."}},
                         true);
  host.records.translation_runtime = host.serve("llama-b12119-bin-ubuntu-x64.tar.gz", testing::read_file(bad));
  m.setup.downloads = host.records;
  bool seen_installed_midway = false;
  // Records whether the earlier installation was still readable at any progress event during the
  // failing run.
  m.setup.progress = [&](const nlohmann::json&) {
    seen_installed_midway = seen_installed_midway || read_engine_installation(m.root).has_value();
  };
  auto installed = m.install("download");
  ASSERT_FALSE(installed);
  EXPECT_TRUE(installed.error().ends_with("Invalid symlink target path")) << installed.error();
  EXPECT_TRUE(seen_installed_midway) << "the engines stay installed while the new ones download";
  auto read = read_engine_installation(m.root);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(testing::read_file(read->llama_server), "#!/bin/sh\n");
  // Both records stay byte for byte as the first installation wrote them.
  EXPECT_EQ(testing::read_file(m.root / "data/engine/installation.json"), translation_record);
  EXPECT_EQ(testing::read_file(m.root / "data/nemotron/installation.json"), speech_record);
}

// A runtime whose 2,000 links each take 700 "x/.." pairs (link i names link
// i + 1, every 40th the folder bin): the server is found and made executable
// on the unpacked tree as read, and the record names a way to it that the
// system follows.
TEST(InstallJob, a_reinstall_finds_the_server_of_a_runtime_whose_links_are_costly_to_follow) {
  Reinstall r;
  // The x folder lets every "x/.." in the link texts resolve; the links chain in groups of 40 to
  // bin, as in make_costly_links.
  std::vector<ArchiveEntry> entries = {{"x/", "", ArchiveEntry::folder},
                                       {"bin/llama-server", "#!/bin/sh\nnew\n"}};
  for (int i = 0; i < 2000; ++i) {
    const std::string next = i % 40 == 39 ? "bin" : "l" + std::to_string(i + 1);
    entries.push_back({"l" + std::to_string(i), "", ArchiveEntry::link, testing::there_and_back(700) + next});
  }
  r.serve_translation_runtime(entries);
  auto installed = r.m.install("download");
  ASSERT_TRUE(installed) << installed.error();
  auto read = read_engine_installation(r.m.root);
  ASSERT_TRUE(read) << read.error();
  const fs::path server = r.m.root / "data/engine/runtime/llama-b12119-cpu/bin/llama-server";
  // Compared by identity, since the path in the record may reach the server by another route than
  // this one.
  EXPECT_TRUE(fs::equivalent(read->llama_server, server)) << read->llama_server;
  EXPECT_EQ(testing::read_file(read->llama_server), "#!/bin/sh\nnew\n");
  EXPECT_NE(fs::status(server).permissions() & fs::perms::owner_exec, fs::perms::none);
}

// The server is looked for before the new runtime replaces the earlier one:
// a runtime without it leaves the working installation as it was.
TEST(InstallJob, a_reinstall_whose_runtime_lacks_the_server_keeps_the_earlier_runtime) {
  Reinstall r;
  const fs::path record = r.m.root / "data/engine/installation.json";
  const std::string translation_record = testing::read_file(record);
  const fs::path runtime = r.m.root / "data/engine/runtime/llama-b12119-cpu";
  const auto earlier = testing::names_in(runtime / "build/bin");

  // The new runtime holds llama-cli but no server.
  r.serve_translation_runtime({{"build/bin/llama-cli", "#!/bin/sh\n"}});
  auto installed = r.m.install("download");
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "llama-server was not found");
  EXPECT_EQ(testing::names_in(runtime / "build/bin"), earlier);
  // The runtime folder still holds only the earlier runtime, with no second folder left beside it.
  EXPECT_EQ(testing::names_in(runtime.parent_path()), std::vector<std::string>{"llama-b12119-cpu"});
  EXPECT_EQ(testing::read_file(record), translation_record);
  EXPECT_TRUE(read_engine_installation(r.m.root));
}

TEST(InstallJob, a_failed_reinstall_removes_records_whose_files_are_gone) {
  Machine m;
  DownloadHost host(m.dir);
  m.setup.downloads = host.records;
  ASSERT_TRUE(m.install("download"));
  auto read = read_engine_installation(m.root);
  ASSERT_TRUE(read);
  // Removes the installed speech model, so the earlier installation is no longer complete.
  fs::remove(read->speech.model);
  host.records.speech_model.sha256 = std::string(64, '0');
  m.setup.downloads = host.records;
  m.setup.progress = [&](const nlohmann::json& event) {
    // Cancelling at step 4 ends the run without waiting for retries of that step.
    if (event["step"] == 4) m.cancel = true;  // no retries to wait for
  };
  auto installed = m.install("download");
  ASSERT_FALSE(installed);
  // Both records are removed, because the speech model they named is gone.
  EXPECT_FALSE(fs::exists(m.root / "data/engine/installation.json"));
  EXPECT_FALSE(fs::exists(m.root / "data/nemotron/installation.json"));
}

TEST(InstallJob, a_runtime_archive_that_unpacks_far_beyond_its_size_is_refused) {
  Machine m;
  DownloadHost host(m.dir);
  // 40 MB of zeros pack to a few kilobytes: twenty times that and 16 MiB
  // is far less.
  const fs::path bomb = m.dir / "bomb.zip";
  // The zero-filled entry compresses to far less than the archive's allowed unpacked size.
  testing::write_archive(bomb, {{"nemo/bin/nemo-speech", "#!/bin/sh\n"},
                                {"nemo/lib/zeros.bin", std::string(40'000'000, '\0')}});
  host.records.speech_runtime = host.serve("nemo-speech-0.3.0-linux-x86_64-cpu.zip", testing::read_file(bomb));
  m.setup.downloads = host.records;
  auto installed = m.install("download");
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(),
            "unsupported Zip archive: the archive's contents exceed the space allowed for extraction");
  // The failed unpack leaves nothing under the speech runtime folder.
  EXPECT_FALSE(fs::exists(m.root / "data/nemotron/runtime/nemo-speech-0.3.0-cpu"));
  EXPECT_TRUE(testing::names_in(m.root / "data/nemotron/runtime").empty());
}

}  // namespace
}  // namespace ardevo
