/*
 * Tests the installation record writer and reader, the relocation of stored paths onto the folder
 * that holds the records, the search for installed executables in a tree read once from disk, and
 * the directory walk that decides which symbolic links to follow. Each test makes its own
 * temporary folder. EngineFolder lays out a complete installation whose records name an older
 * root, and a test then breaks one record or file and checks either the exact error text or the
 * relocated paths. Look-up tests read the tree through UnpackedTree::read, then query it with
 * locate_installed_file or files(), passing a cancel flag that those queries read.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <stdexcept>

#include "engine_setup/engine_setup.h"
#include "engine_setup/install_record.h"
#include "engine_setup/tree_walk.h"
#include "core/handles.h"
#include "engine_test_support.h"
#include "files/test_support.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// Members come out sorted by key, indented two spaces, with quotes and backslashes escaped and no
// line feed after the closing brace. No installation.json.part may be left beside the target after
// a successful write.
TEST(InstallRecord, the_writer_puts_one_sorted_member_per_line_without_a_final_line_feed) {
  TempDir dir;
  const fs::path target = dir / "installation.json";
  // The llama_server value holds both a quote and a backslash, so /r/a "b"\c must appear as /r/a
  // \"b\"\\c in the file.
  ASSERT_TRUE(write_installation_json({{"version", 1},
                                       {"template_path", "/r/data/engine/templates/t.jinja"},
                                       {"model_path", "/r/data/engine/models/m.gguf"},
                                       {"llama_server", "/r/a \"b\"\\c"},
                                       {"backend", "cpu"}},
                                      target));
  EXPECT_EQ(testing::read_file(target),
            "{\n"
            "  \"backend\": \"cpu\",\n"
            "  \"llama_server\": \"/r/a \\\"b\\\"\\\\c\",\n"
            "  \"model_path\": \"/r/data/engine/models/m.gguf\",\n"
            "  \"template_path\": \"/r/data/engine/templates/t.jinja\",\n"
            "  \"version\": 1\n"
            "}");
  EXPECT_FALSE(fs::exists(dir / "installation.json.part"));
}

TEST(InstallRecord, a_failed_write_leaves_neither_record_nor_part_file) {
  TempDir dir;
  // The folder "missing" does not exist, so the write fails. The error is the system message
  // followed by "(os error N)", here ENOENT, which is 2.
  auto written = write_installation_json({{"version", 1}}, dir / "missing" / "installation.json");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "No such file or directory (os error 2)");
  // Not even a partial file may be created in dir.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// An engine folder whose records store paths under another, older root.
struct EngineFolder {
  TempDir dir;
  // The root is a subfolder, so the temporary folder itself can serve as scratch space outside the
  // root.
  fs::path root = dir / "moved";
  // The records made here store paths beginning with /old/place/Quenlit-1.0, so every successful
  // read under root must rebase them.
  EngineFolder() { testing::make_sibling_installation(root, "/old/place/Quenlit-1.0"); }
  // translation and speech replace one engine's record with raw text and leave the rest of the
  // installation as made.
  void translation(const std::string& text) { write_file(root / "data/engine/installation.json", text); }
  void speech(const std::string& text) { write_file(root / "data/nemotron/installation.json", text); }
};

TEST(InstallRecord, stored_paths_are_relocated_onto_the_folder_that_holds_the_records) {
  EngineFolder f;
  auto read = read_engine_installation(f.root);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->llama_server, f.root / "data/engine/runtime/llama-gpu/llama-server");
  EXPECT_EQ(read->template_path, f.root / "data/engine/templates/plamo-translate.jinja");
  EXPECT_EQ(read->speech.model, f.root / "data/nemotron/models/nemotron.gguf");
  // The server lies under llama-gpu, yet use_gpu is false. The folder name does not set the flag;
  // the backend member does.
  EXPECT_FALSE(read->use_gpu);
}

TEST(InstallRecord, relocation_uses_the_last_data_piece_and_keeps_paths_that_do_not_exist_there) {
  TempDir dir;
  // dir/m.gguf exists so the last case would find a real file if ".." were honoured:
  // root/data/../m.gguf is root/m.gguf.
  write_file(dir / "m.gguf", "");
  fs::create_directories(dir / "data/engine/models");
  write_file(dir / "data/engine/models/m.gguf", "");
  // The expected value shows the long-path prefix characters dropped even though the path is not
  // moved under root.
  EXPECT_EQ(canonicalize_plain(dir.path(), "\\\\?\\\\\\?\\C:\\x\\data\\y\\Data\\engine\\models\\m.gguf"),
            fs::path("C:\\x\\data\\y\\Data\\engine\\models\\m.gguf"))
      << "the last data piece is \"Data\"; that place does not exist under the root";
  // The tail after the last "data" piece, engine/models/m.gguf, exists under root/data, so it is
  // relocated there. Splitting at the first "data" would give y/data/engine/..., which does not
  // exist.
  EXPECT_EQ(canonicalize_plain(dir.path(), "/x/data/y/data/engine/models/m.gguf"),
            dir / "data/engine/models/m.gguf");
  // Nothing named gone.gguf exists under root/data, so the stored path is returned unchanged.
  EXPECT_EQ(canonicalize_plain(dir.path(), "/elsewhere/data/gone.gguf"), fs::path("/elsewhere/data/gone.gguf"));
  EXPECT_EQ(canonicalize_plain(dir.path(), "/x/data/../m.gguf"), fs::path("/x/data/../m.gguf"))
      << "a relocated path never climbs out of the root";
}

TEST(InstallRecord, each_bad_record_gives_its_message) {
  struct Case {
    std::string translation;  // empty = leave as made
    std::string speech;
    std::string expected;
  };
  const std::string good_speech =
      R"({"executable": "/o/data/nemotron/runtime/nemo-speech-0.3.0/bin/nemo-speech", "model": "/o/data/nemotron/models/nemotron.gguf"})";
  const std::string translation_members =
      R"("llama_server": "/o/data/engine/runtime/llama-gpu/llama-server", "model_path": "/o/data/engine/models/plamo.gguf", "template_path": "/o/data/engine/templates/plamo-translate.jinja")";
  const std::string not_set_up = "The translation model isn't set up. Press ● Listen to open the setup.";
  const std::string unreadable = "Couldn't read the translation engine setup files";
  // A byte order mark, a trailing comma or non-JSON text gives the engine's "isn't set up"
  // message. JSON of the wrong shape, such as an array, a number where a path belongs, or a speech
  // record without "model", gives the generic unreadable message.
  const std::vector<Case> cases = {
      {"\xEF\xBB\xBF{" + translation_members + "}", "", not_set_up},
      {"{" + translation_members + ",}", "", not_set_up},
      {"not json", "", not_set_up},
      {"[]", "", unreadable},
      {R"({"llama_server": 3})", "", unreadable},
      {"", "{", "English speech recognition (Nemotron) isn't set up. Press ● Listen to open the setup."},
      {"", R"({"executable": "/o/data/nemotron/x"})", unreadable},
  };
  for (const auto& c : cases) {
    EngineFolder f;
    // An empty field keeps EngineFolder's valid record, so each case breaks only one of the two
    // records.
    if (!c.translation.empty()) f.translation(c.translation);
    if (!c.speech.empty()) f.speech(c.speech);
    auto read = read_engine_installation(f.root);
    ASSERT_FALSE(read) << c.translation << c.speech;
    EXPECT_EQ(read.error(), c.expected) << c.translation << c.speech;
  }
  // Versions are not read; "installation" wraps the speech members.
  for (const std::string version : {"", R"(, "version": 2)", R"(, "version": "x")"}) {
    EngineFolder f;
    // Whether the version is missing, is a number other than 1, or is a string, the read must
    // still succeed.
    f.translation("{" + translation_members + version + "}");
    f.speech(R"({"installation": )" + good_speech + "}");
    EXPECT_TRUE(read_engine_installation(f.root)) << version;
  }
}

// What may stand where a record is expected, and whether the record still
// reads. Records are read on the main thread at every start, so none of
// these may block or take in memory without end.
struct RecordKind {
  // Shown in test failure messages to say which kind failed.
  std::string name;
  // Replaces the record at `record` with this kind. `scratch` is a place outside the root where it
  // may keep a real record.
  std::function<void(const fs::path& record, const fs::path& scratch)> put;
  // Whether read_engine_installation is expected to succeed with this kind in place.
  bool reads;
};

// Appends spaces, which JSON allows after the closing brace, until the file is exactly `bytes`
// long. resize would cut the text if it were already longer.
void pad_to(const fs::path& record, std::size_t bytes) {
  std::string text = testing::read_file(record);
  text.resize(bytes, ' ');
  write_file(record, text);
}

// 4 << 20 is 4,194,304 bytes: a record of that size reads, and one more byte is refused. Every
// refused kind must give the engine's "isn't set up" message, not the unreadable one.
TEST(InstallRecord, only_a_regular_file_of_at_most_4_mib_is_read_as_a_record) {
  const std::vector<RecordKind> kinds = {
      {"a FIFO",
       [](const fs::path& record, const fs::path&) {
         fs::remove(record);
         // A FIFO with no writer would block a plain open for reading.
         ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0);
       },
       false},
      {"a link to /dev/zero",
       [](const fs::path& record, const fs::path&) {
         fs::remove(record);
         // /dev/zero never reaches end of file, so reading it whole would grow memory without end.
         fs::create_symlink("/dev/zero", record);
       },
       false},
      {"a good record padded past 4 MiB",
       [](const fs::path& record, const fs::path&) { pad_to(record, (4 << 20) + 1); }, false},
      {"a good record padded to 4 MiB", [](const fs::path& record, const fs::path&) { pad_to(record, 4 << 20); },
       true},
      {"a folder",
       [](const fs::path& record, const fs::path&) {
         fs::remove(record);
         fs::create_directory(record);
       },
       false},
      {"text that is not JSON", [](const fs::path& record, const fs::path&) { write_file(record, "not json"); },
       false},
      {"a link to a good record elsewhere",
       [](const fs::path& record, const fs::path& scratch) {
         // The good record moves outside root, so a successful read shows that the link is
         // followed to a regular file.
         fs::rename(record, scratch / "kept.json");
         fs::create_symlink(scratch / "kept.json", record);
       },
       true},
  };
  const std::vector<std::pair<std::string, std::string>> places = {
      {"data/engine/installation.json", "The translation model isn't set up. Press ● Listen to open the setup."},
      {"data/nemotron/installation.json",
       "English speech recognition (Nemotron) isn't set up. Press ● Listen to open the setup."},
  };
  for (const auto& kind : kinds) {
    for (const auto& [place, not_set_up] : places) {
      EngineFolder f;
      // The scratch folder is the temporary folder itself, which holds root.
      kind.put(f.root / place, f.dir.path());
      // The read runs in a child: one that blocks is ended by the alarm,
      // one that fills memory by the data limit or its processor time.
      auto answer = testing::answer_within_processor_time(10, [&] {
        ::alarm(20);
        // 512 << 20 caps the child's data segment at 512 MiB, so an unbounded read fails instead
        // of exhausting the machine.
        const rlimit memory{512 << 20, 512 << 20};
        ::setrlimit(RLIMIT_DATA, &memory);
        // A throw becomes text, so it shows up as a mismatched answer rather than an ended child.
        try {
          auto read = read_engine_installation(f.root);
          return read ? std::string("installed") : read.error();
        } catch (const std::exception& error) {
          return std::string("threw: ") + error.what();
        }
      });
      // If the child gave no answer, its reason is kept so that the failure says why.
      const std::string got = answer ? *answer : "no answer: " + answer.error();
      EXPECT_EQ(got, kind.reads ? "installed" : not_set_up) << kind.name << " as " << place;
    }
  }
}

// The system reads a path only up to a NUL: "/bin/sh\0x" would name /bin/sh.
TEST(InstallRecord, a_stored_path_holding_a_nul_is_refused) {
  struct Case {
    std::string record;  // "translation" or "speech"
    std::string key;
    std::string value;   // empty: the stored path as made, with "\0x" after it
  };
  // The first case replaces the server path with the 9-byte "/bin/sh\0x". The others keep the
  // stored path and append "\0x", so the text before the NUL is still a real path that would
  // relocate. Each case must give the unreadable message.
  const std::vector<Case> cases = {
      {"translation", "llama_server", std::string("/bin/sh\0x", 9)},
      {"translation", "llama_server", ""},
      {"translation", "model_path", ""},
      {"translation", "template_path", ""},
      {"speech", "executable", ""},
      {"speech", "model", ""},
  };
  for (const auto& c : cases) {
    EngineFolder f;
    const fs::path file = f.root / (c.record == "speech" ? "data/nemotron" : "data/engine") / "installation.json";
    auto record = nlohmann::json::parse(testing::read_file(file));
    // record[c.key] is read before it is assigned, so each key tested must already exist in the
    // record as made.
    const std::string stored = record[c.key].get<std::string>();
    // The explicit length 2 is needed, because a plain literal would end at the NUL.
    record[c.key] = c.value.empty() ? stored + std::string("\0x", 2) : c.value;
    write_file(file, record.dump());
    auto read = read_engine_installation(f.root);
    ASSERT_FALSE(read) << c.key;
    EXPECT_EQ(read.error(), "Couldn't read the translation engine setup files") << c.key;
  }
}

TEST(InstallRecord, the_backend_decides_the_gpu_flag) {
  // "CPU", a missing backend and a numeric backend give false. "gpu" and "cpu " with a trailing
  // space give true, so the text is not trimmed.
  const std::vector<std::pair<std::string, bool>> cases = {
      {R"("backend": "CPU",)", false}, {R"("backend": "gpu",)", true},
      {R"("backend": "cpu ",)", true}, {"", false}, {R"("backend": 1,)", false}};
  for (const auto& [member, gpu] : cases) {
    EngineFolder f;
    f.translation("{" + member +
                  R"("llama_server": "/o/data/engine/runtime/llama-gpu/llama-server", "model_path": "/o/data/engine/models/plamo.gguf", "template_path": "/o/data/engine/templates/plamo-translate.jinja"})");
    auto read = read_engine_installation(f.root);
    ASSERT_TRUE(read) << member;
    EXPECT_EQ(read->use_gpu, gpu) << member;
  }
}

// The relocated template no longer exists, so relocation keeps the stored path and the message
// names the old root. Because the server and model checks pass, the template is the file reported.
TEST(InstallRecord, a_missing_template_is_named_after_the_server_and_model_checks) {
  EngineFolder f;
  fs::remove(f.root / "data/engine/templates/plamo-translate.jinja");
  auto read = read_engine_installation(f.root);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "A required file is missing: /old/place/Quenlit-1.0/data/engine/templates/plamo-translate.jinja");
}

// The tree below `folder` as the extraction reads it.
UnpackedTree read_tree(const fs::path& folder, const std::atomic<bool>& cancel) {
  // The descriptor is held by UniqueFd, and O_CLOEXEC keeps it out of any child the test starts.
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Throwing makes setup problems fail the test loudly instead of yielding an empty tree.
  if (!fd) throw std::runtime_error("cannot open " + folder.string());
  auto tree = UnpackedTree::read(fd.get(), cancel);
  if (!tree) throw std::runtime_error("cannot read " + folder.string());
  return std::move(*tree);
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  // Joins names with "/" and no leading separator; an empty list gives "".
  for (const auto& name : names) out += (out.empty() ? "" : "/") + name;
  return out;
}

// A file named LLAMA-SERVER matches "llama-server", and reached is its path relative to the tree's
// top. A name with no match gives "<name> was not found".
TEST(InstallRecord, the_server_is_found_in_any_case_and_first_in_walk_order) {
  TempDir dir;
  fs::create_directories(dir / "a/bin");
  write_file(dir / "a/bin/LLAMA-SERVER", "");
  std::atomic<bool> cancel{false};
  UnpackedTree tree = read_tree(dir.path(), cancel);
  auto found = locate_installed_file(tree, "llama-server", cancel);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->reached, "a/bin/LLAMA-SERVER");
  auto missing = locate_installed_file(tree, "nemo-speech", cancel);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "nemo-speech was not found");
}

// What a look-up test puts in its folder: folders, empty files and links.
struct TreeItem {
  enum Kind { folder, file, link } kind;
  std::string path;
  // Used only by links, and written as given, so a relative target is resolved from the link's own
  // folder.
  std::string target{};
};

void make_tree(const fs::path& dir, const std::vector<TreeItem>& items) {
  for (const auto& item : items) {
    const fs::path path = dir / item.path;
    // A folder item makes the folder itself; a file or link makes only its parent folders.
    fs::create_directories(item.kind == TreeItem::folder ? path : path.parent_path());
    if (item.kind == TreeItem::file) write_file(path, "");
    if (item.kind == TreeItem::link) fs::create_symlink(item.target, path);
  }
}

// The folder x, and `count` links of 700 "x/.." pairs each: link i names
// link i + 1, every 40th names `end`.
std::vector<TreeItem> costly_links(int count, const std::string& end) {
  std::vector<TreeItem> items = {{TreeItem::folder, "x"}};
  for (int i = 0; i < count; ++i) {
    // With count 40 the chain l0 → l1 → … → l39 ends at `end`; with 400 there are ten such chains,
    // each ending at `end`.
    const std::string next = i % 40 == 39 ? end : "l" + std::to_string(i + 1);
    items.push_back({TreeItem::link, "l" + std::to_string(i), testing::there_and_back(700) + next});
  }
  return items;
}

// Takes `a` by value and appends `b`, so case lists can be built inline.
std::vector<TreeItem> joined_items(std::vector<TreeItem> a, const std::vector<TreeItem>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The look-up follows links on the tree as read: where it finds the server
// (`location`, no link on the way) and the way it took (`reached`), which
// the system resolves to that same file.
TEST(InstallRecord, the_server_look_up_follows_links_on_the_tree_as_read) {
  using I = TreeItem;
  struct Case {
    std::string name;
    std::vector<TreeItem> items;
    // The joined real location expected, whose steps pass through no link.
    std::string location;  // empty: not found
  };
  // A dangling link or one whose target passes through a missing name is skipped. Links to an
  // ancestor or to "." add no second walk. The forty-link chain and the link to a link show that
  // targets are resolved step by step.
  const std::vector<Case> cases = {
      {"a link named as the server leads to the file it names",
       {{I::file, "build/llama-server-1.0"}, {I::link, "llama-server", "build/llama-server-1.0"}},
       "build/llama-server-1.0"},
      {"a link that names nothing is passed over",
       {{I::file, "bin/llama-server"}, {I::link, "llama-server", "missing/llama-server"}},
       "bin/llama-server"},
      {"a link whose way passes a missing name is not followed",
       {{I::file, "bin/real-server"}, {I::link, "llama-server", "missing/../bin/real-server"}}, ""},
      {"a link to an ancestor walks no folder twice",
       {{I::file, "bin/llama-server"}, {I::link, "bin/up", ".."}, {I::link, "here", "."}},
       "bin/llama-server"},
      {"a folder reached through forty links of 1,400 components each",
       joined_items({{I::file, "versions/1.0/llama-server"}}, costly_links(40, "versions/1.0")),
       "versions/1.0/llama-server"},
      {"a file reached only through a link to a link",
       {{I::file, "lib/real/server"}, {I::link, "lib/current", "real"},
        {I::link, "llama-server", "lib/current/server"}},
       "lib/real/server"},
      {"no file of that name", {{I::file, "llama-server.txt"}}, ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    make_tree(dir.path(), c.items);
    std::atomic<bool> cancel{false};
    UnpackedTree tree = read_tree(dir.path(), cancel);
    auto found = locate_installed_file(tree, "llama-server", cancel);
    if (c.location.empty()) {
      ASSERT_FALSE(found) << c.name;
      EXPECT_EQ(found.error(), "llama-server was not found") << c.name;
      continue;
    }
    ASSERT_TRUE(found) << c.name << ": " << found.error();
    // location is the file's real place, while reached keeps the name searched for. fs::equivalent
    // checks that the system resolves reached to that same file.
    EXPECT_EQ(joined(found->location), c.location) << c.name;
    EXPECT_EQ(found->reached.filename(), "llama-server") << c.name;
    EXPECT_TRUE(fs::equivalent(dir.path() / found->reached, dir.path() / c.location))
        << c.name << ": " << found->reached;
  }
}

// A runtime whose 400 links each take 700 "x/.." pairs (link i names link
// i + 1, every 40th the folder bin): the look-up and the list of all files
// read the cancel flag and stop at it.
TEST(InstallRecord, the_server_look_up_in_a_costly_tree_stops_at_a_cancel) {
  TempDir dir;
  make_tree(dir.path(), joined_items({{TreeItem::file, "bin/llama-server"}}, costly_links(400, "bin")));
  std::atomic<bool> cancel{false};
  UnpackedTree tree = read_tree(dir.path(), cancel);
  // The flag is set only after the tree has been read, so the read itself completes and the
  // queries are what must stop.
  cancel = true;
  auto stopped = locate_installed_file(tree, "llama-server", cancel);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "Cancelled");
  // files() reports cancellation as the errno ECANCELED, while the look-up reports the text
  // "Cancelled".
  const auto listed = tree.files(cancel);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error(), ECANCELED);
  // With the flag cleared, the same tree is queried again, so an earlier cancel leaves the tree
  // usable.
  cancel = false;
  auto found = locate_installed_file(tree, "llama-server", cancel);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(joined(found->location), "bin/llama-server");
}

TEST(TreeWalk, links_to_an_ancestor_or_out_of_the_tree_are_not_followed) {
  TempDir dir;
  fs::create_directories(dir / "tree/sub");
  write_file(dir / "tree/sub/a.txt", "a");
  write_file(dir / "outside.txt", "o");
  // sub/up leads to an ancestor, root leads to /, out.txt leads to a file outside the tree; again
  // and inside.txt stay inside.
  fs::create_directory_symlink("..", dir / "tree/sub/up");
  fs::create_directory_symlink("/", dir / "tree/root");
  fs::create_symlink(dir / "outside.txt", dir / "tree/out.txt");
  fs::create_directory_symlink("sub", dir / "tree/again");
  fs::create_symlink("sub/a.txt", dir / "tree/inside.txt");
  std::atomic<bool> cancel{false};
  const auto files = walk_directory(dir / "tree", cancel);
  ASSERT_TRUE(files) << files.error();
  std::vector<std::string> names;
  for (const auto& file : *files) {
    names.push_back(file.reached.string());
    // Whatever name a file was reached by, path is its real location in the tree.
    EXPECT_EQ(file.path, dir / "tree/sub/a.txt") << "read where it lies: " << file.reached;
  }
  std::sort(names.begin(), names.end());
  // "again" and "sub" are one folder, walked under both names.
  EXPECT_EQ(names, (std::vector<std::string>{"again/a.txt", "inside.txt", "sub/a.txt"}));
}

// Links that the system resolves to a place inside the tree are followed,
// however they get there; any other is passed over.
TEST(TreeWalk, links_are_followed_exactly_when_the_system_resolves_them_inside_the_tree) {
  TempDir dir;
  const fs::path tree = dir / "tree";
  fs::create_directories(tree / "lib/real");
  write_file(tree / "lib/real/so", "s");
  fs::create_directories(dir / "other");
  write_file(dir / "other/o", "o");
  // Outside the tree: a link to the folder that holds it, and one to a file.
  fs::create_directory_symlink(".", dir / "alias");
  fs::create_symlink("other/o", dir / "other-link");
  struct Case {
    std::string name;
    std::string link;
    // Placeholders are replaced at run time so that absolute targets can be built for any
    // temporary folder.
    std::string target;  // "TREE" stands for the tree's real path, "OUTSIDE" for its parent's
    std::string reached;  // empty: not followed
  };
  const std::vector<Case> cases = {
      {"relative, to a file", "a", "lib/real/so", "a"},
      {"absolute, into the tree", "a", "TREE/lib/real/so", "a"},
      {"up out of the tree and back in", "a", "../tree/lib/real/so", "a"},
      {"up to the filesystem's root and back in", "a", "/../../../../../../../../../../../..TREE/lib/real/so", "a"},
      {"through a link that leads up out of the tree", "a", "up/tree/lib/real/so", "a"},
      {"absolute, through a link outside the tree", "a", "OUTSIDE/alias/tree/lib/real/so", "a"},
      {"up out of the tree, through a link outside and back in", "a", "../alias/tree/lib/real/so", "a"},
      {"through a link outside that leads to a file", "a", "../other-link/../tree/lib/real/so", ""},
      {"through a link outside to a sibling folder", "a", "../alias/other/o", ""},
      {"up out of the tree to a sibling folder", "a", "../other/o", ""},
      {"absolute, out of the tree", "a", "/etc/hostname", ""},
      {"the tree's own folder", "d", "TREE", ""},
      {"dangling", "a", "lib/missing", ""},
  };
  for (const auto& c : cases) {
    std::string target = c.target;
    // canonical is used so an absolute target matches what the system resolves, even if the
    // temporary folder's own path passes through links.
    const std::string real_tree = fs::canonical(tree).string();
    // Only the first TREE is replaced, which is the only one any case holds.
    if (auto at = target.find("TREE"); at != std::string::npos) target.replace(at, 4, real_tree);
    // OUTSIDE becomes the tree's real parent, dir, where alias and other-link live.
    if (target.starts_with("OUTSIDE")) target.replace(0, 7, fs::path(real_tree).parent_path().string());
    fs::create_symlink(target, tree / c.link);
    // up leads to the tree's parent. The "up/tree/..." case uses it, and since up is itself a link
    // to an ancestor, it must add no entries.
    fs::create_directory_symlink("..", tree / "up");
    std::atomic<bool> cancel{false};
    const auto files = walk_directory(tree, cancel);
    ASSERT_TRUE(files) << c.name << ": " << files.error();
    std::vector<std::string> reached;
    for (const auto& file : *files) {
      // lib/real/so is always met directly, so only entries reached through the case's link are
      // compared.
      if (file.reached.string() != "lib/real/so") reached.push_back(file.reached.string());
    }
    if (c.reached.empty()) {
      EXPECT_EQ(reached, std::vector<std::string>{}) << c.name;
    } else {
      EXPECT_EQ(reached, std::vector<std::string>{c.reached}) << c.name;
    }
    // Both links are removed so the next case starts from a tree holding only lib/real/so.
    fs::remove(tree / c.link);
    fs::remove(tree / "up");
  }
}

TEST(TreeWalk, stops_once_it_has_met_more_entries_than_allowed) {
  TempDir dir;
  fs::create_directories(dir / "tree/sub");
  write_file(dir / "tree/a.txt", "a");
  write_file(dir / "tree/sub/b.txt", "b");
  // Three entries: a.txt, sub and sub/b.txt.
  const struct {
    std::size_t max_entries;
    bool walked;
  } cases[] = {{3, true}, {4, true}, {2, false}, {0, false}};
  for (const auto& c : cases) {
    std::atomic<bool> cancel{false};
    const auto walked = walk_directory(dir / "tree", cancel, c.max_entries);
    EXPECT_EQ(walked.has_value(), c.walked) << c.max_entries;
    if (c.walked) {
      // Only the two files are returned, although the folder sub also counts toward the limit.
      EXPECT_EQ(walked->size(), 2u) << c.max_entries;
    } else {
      EXPECT_EQ(walked.error(), "The folder holds too many files") << c.max_entries;
    }
  }
}

}  // namespace
}  // namespace ardevo
