#include <gtest/gtest.h>

#include "engine_setup/engine_setup.h"
#include "engine_setup/install_record.h"
#include "engine_setup/tree_walk.h"
#include "engine_test_support.h"
#include "files/test_support.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

TEST(InstallRecord, the_writer_puts_one_sorted_member_per_line_without_a_final_line_feed) {
  TempDir dir;
  const fs::path target = dir / "installation.json";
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
  auto written = write_installation_json({{"version", 1}}, dir / "missing" / "installation.json");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "No such file or directory (os error 2)");
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// An engine folder whose records store paths under another, older root.
struct EngineFolder {
  TempDir dir;
  fs::path root = dir / "moved";
  EngineFolder() { testing::make_sibling_installation(root, "/old/place/Quenlit-1.0"); }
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
  EXPECT_FALSE(read->use_gpu);
}

TEST(InstallRecord, relocation_uses_the_last_data_piece_and_keeps_paths_that_do_not_exist_there) {
  TempDir dir;
  write_file(dir / "m.gguf", "");
  fs::create_directories(dir / "data/engine/models");
  write_file(dir / "data/engine/models/m.gguf", "");
  EXPECT_EQ(canonicalize_plain(dir.path(), "\\\\?\\\\\\?\\C:\\x\\data\\y\\Data\\engine\\models\\m.gguf"),
            fs::path("C:\\x\\data\\y\\Data\\engine\\models\\m.gguf"))
      << "the last data piece is \"Data\"; that place does not exist under the root";
  EXPECT_EQ(canonicalize_plain(dir.path(), "/x/data/y/data/engine/models/m.gguf"),
            dir / "data/engine/models/m.gguf");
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
    if (!c.translation.empty()) f.translation(c.translation);
    if (!c.speech.empty()) f.speech(c.speech);
    auto read = read_engine_installation(f.root);
    ASSERT_FALSE(read) << c.translation << c.speech;
    EXPECT_EQ(read.error(), c.expected) << c.translation << c.speech;
  }
  // Versions are not read; "installation" wraps the speech members.
  for (const std::string version : {"", R"(, "version": 2)", R"(, "version": "x")"}) {
    EngineFolder f;
    f.translation("{" + translation_members + version + "}");
    f.speech(R"({"installation": )" + good_speech + "}");
    EXPECT_TRUE(read_engine_installation(f.root)) << version;
  }
}

// The system reads a path only up to a NUL: "/bin/sh\0x" would name /bin/sh.
TEST(InstallRecord, a_stored_path_holding_a_nul_is_refused) {
  struct Case {
    std::string record;  // "translation" or "speech"
    std::string key;
    std::string value;   // empty: the stored path as made, with "\0x" after it
  };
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
    const std::string stored = record[c.key].get<std::string>();
    record[c.key] = c.value.empty() ? stored + std::string("\0x", 2) : c.value;
    write_file(file, record.dump());
    auto read = read_engine_installation(f.root);
    ASSERT_FALSE(read) << c.key;
    EXPECT_EQ(read.error(), "Couldn't read the translation engine setup files") << c.key;
  }
}

TEST(InstallRecord, the_backend_decides_the_gpu_flag) {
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

TEST(InstallRecord, a_missing_template_is_named_after_the_server_and_model_checks) {
  EngineFolder f;
  fs::remove(f.root / "data/engine/templates/plamo-translate.jinja");
  auto read = read_engine_installation(f.root);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "A required file is missing: /old/place/Quenlit-1.0/data/engine/templates/plamo-translate.jinja");
}

TEST(InstallRecord, the_server_is_found_in_any_case_and_first_in_walk_order) {
  TempDir dir;
  fs::create_directories(dir / "a/bin");
  write_file(dir / "a/bin/LLAMA-SERVER", "");
  auto found = locate_installed_file(dir.path(), "llama-server");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, dir / "a/bin/LLAMA-SERVER");
  auto missing = locate_installed_file(dir.path(), "nemo-speech");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "nemo-speech was not found");
}

TEST(TreeWalk, links_to_an_ancestor_or_out_of_the_tree_are_not_followed) {
  TempDir dir;
  fs::create_directories(dir / "tree/sub");
  write_file(dir / "tree/sub/a.txt", "a");
  write_file(dir / "outside.txt", "o");
  fs::create_directory_symlink("..", dir / "tree/sub/up");
  fs::create_directory_symlink("/", dir / "tree/root");
  fs::create_symlink(dir / "outside.txt", dir / "tree/out.txt");
  fs::create_directory_symlink("sub", dir / "tree/again");
  fs::create_symlink("sub/a.txt", dir / "tree/inside.txt");
  std::vector<fs::path> files;
  ASSERT_TRUE(walk_directory(dir / "tree", files));
  std::vector<std::string> names;
  for (const auto& file : files) names.push_back(file.lexically_relative(dir / "tree").string());
  std::sort(names.begin(), names.end());
  // "again" and "sub" are one folder: whichever the listing gives first is walked.
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(names[0] == "again/a.txt" || names[1] == "sub/a.txt") << names[0] << names[1];
  EXPECT_TRUE(std::find(names.begin(), names.end(), "inside.txt") != names.end());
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
    std::vector<fs::path> files;
    const auto walked = walk_directory(dir / "tree", files, c.max_entries);
    EXPECT_EQ(walked.has_value(), c.walked) << c.max_entries;
    if (c.walked) EXPECT_EQ(files.size(), 2u) << c.max_entries;
    if (!c.walked) EXPECT_EQ(walked.error(), "The folder holds too many files") << c.max_entries;
  }
}

}  // namespace
}  // namespace ardevo
