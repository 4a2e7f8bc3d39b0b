// The readiness answer's parts: display adapters in sysfs, the model size
// rule, and the answer's keys.
#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"
#include "transcript/readiness.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Writes one PCI device folder under the given root, holding only a "class" file with the hex
// class code and a newline, which is the file detect_display_adapter reads.
void add_pci_device(const TempDir& root, const std::string& name, const std::string& device_class) {
  fs::create_directories(root / name);
  std::ofstream(root / name / "class") << device_class << '\n';
}

// Only class codes that begin with the full display class count: "0x030000" and "0x030200" pass,
// while bridge (0x0604..), storage (0x0108..) and network (0x0200..) codes do not, and a bare
// "0x03" is refused as too short.
TEST(DisplayAdapter, only_a_pci_device_of_the_display_class_counts) {
  struct Case {
    std::string name;
    std::vector<std::string> classes;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"no devices", {}, false},
      {"bridges, storage and network only", {"0x060400", "0x010802", "0x020000"}, false},
      {"a VGA controller among others", {"0x060000", "0x030000"}, true},
      {"a 3D controller", {"0x030200"}, true},
      {"a display class that is cut short", {"0x03"}, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // A fresh folder per case keeps devices from one case out of the next.
    TempDir root;
    for (std::size_t i = 0; i < test.classes.size(); ++i) {
      // Folder names take the PCI address form, so three classes give "0000:00:00.0",
      // "0000:00:01.0" and "0000:00:02.0".
      add_pci_device(root, "0000:00:0" + std::to_string(i) + ".0", test.classes[i]);
    }
    EXPECT_EQ(detect_display_adapter(root.path()), test.expected);
  }
  // A root that does not exist answers false instead of failing.
  EXPECT_FALSE(detect_display_adapter("/nonexistent/sysfs"));
}

// Traces the size rule: no file gives false, exactly 1,000,000 bytes gives false, one appended
// byte (1,000,001) gives true, and a folder at the same path gives false.
TEST(ModelReadiness, the_model_counts_from_1000001_bytes_and_never_as_a_folder) {
  TempDir dir;
  const fs::path model = dir / "ggml-large-v3-turbo.bin";
  EXPECT_FALSE(model_file_ready(model));
  std::ofstream(model, std::ios::binary) << std::string(1'000'000, 'x');
  EXPECT_FALSE(model_file_ready(model));
  std::ofstream(model, std::ios::binary | std::ios::app) << 'x';
  EXPECT_TRUE(model_file_ready(model));
  fs::remove(model);
  fs::create_directory(model);
  EXPECT_FALSE(model_file_ready(model));
}

// The four values given in order come out under gpuOption, gpuHelperReady, modelReady and hasGpu,
// and the dump keeps that key order.
TEST(ModelReadiness, the_answer_lists_its_four_keys_in_order) {
  EXPECT_EQ(transcript_readiness_json({true, false, true, false}).dump(),
            R"({"gpuOption":true,"gpuHelperReady":false,"modelReady":true,"hasGpu":false})");
}

// With XDG_DATA_HOME pointed at a temp folder, the check makes the whisper folder under it even
// when no model exists; a 1,000,001-byte model there flips model_ready, and passing true sets both
// gpu_option and has_gpu.
TEST(TranscriptReadiness, the_probe_override_answers_for_both_gpu_probes_and_files_are_looked_at) {
  TempDir dir;
  testing::ScopedEnv data("XDG_DATA_HOME", dir.str());
  auto readiness = check_transcript_ready(false);
  ASSERT_TRUE(readiness.has_value()) << readiness.error();
  EXPECT_FALSE(readiness->gpu_option);
  EXPECT_FALSE(readiness->has_gpu);
  EXPECT_FALSE(readiness->model_ready);
  EXPECT_TRUE(fs::is_directory(dir / "com.tovaro.velparo.free" / "whisper")) << "the runtime folder is made";
  std::ofstream(dir / "com.tovaro.velparo.free" / "whisper" / "ggml-large-v3-turbo.bin") << std::string(1'000'001, 'x');
  EXPECT_TRUE(check_transcript_ready(false)->model_ready);
  EXPECT_TRUE(check_transcript_ready(true)->gpu_option);
  EXPECT_TRUE(check_transcript_ready(true)->has_gpu);
}

}  // namespace
}  // namespace ardevo
