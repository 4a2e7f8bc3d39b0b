// The files room's hot paths: listing a large folder, sorting many names
// naturally, and decoding a full-size code page 932 text file.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "files/listing.h"
#include "files/media_kind.h"
#include "files/text_encoding.h"

namespace {

namespace fs = std::filesystem;

// A folder of 10,000 entries: folders, media files, and files the browser
// does not show.
class LargeFolder {
 public:
  LargeFolder() {
    std::string pattern = (fs::temp_directory_path() / "ardevo-bench-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    const char* kinds[] = {".mp4", ".mp3", ".jpg", ".txt", ".dat"};
    for (int i = 0; i < 10000; ++i) {
      // Every tenth index, 0, 10, 20 and so on, becomes a folder, which gives 1,000 folders and
      // 9,000 one-byte files; i % 5 picks a file's extension, so index 13 becomes "clip 13.txt".
      if (i % 10 == 0) {
        fs::create_directory(path_ / ("folder " + std::to_string(i)));
      } else {
        std::ofstream(path_ / ("clip " + std::to_string(i) + kinds[i % 5])) << "x";
      }
    }
  }
  // The folder and all 10,000 entries are removed on destruction; for the static instance in
  // BM_ListBrowserDir10k that happens at program exit.
  ~LargeFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void BM_ListBrowserDir10k(benchmark::State& state) {
  // Because the folder is static, it is built once, on the first call and before the timed loop,
  // and later runs reuse it.
  static LargeFolder folder;
  for (auto _ : state) {
    auto listing = ardevo::list_browser_dir(folder.path().string(), false);
    benchmark::DoNotOptimize(listing);
  }
}
BENCHMARK(BM_ListBrowserDir10k)->Unit(benchmark::kMillisecond);

void BM_NaturalSort100k(benchmark::State& state) {
  // The fixed seed 42 gives the same 100,000 names on every run; the stems mix case, separators,
  // CJK and accented Latin text.
  std::mt19937 random(42);
  std::vector<std::string> names;
  const char* stems[] = {"Track ", "track_", "Clip", "写真", "Résumé "};
  for (int i = 0; i < 100000; ++i) {
    names.push_back(stems[random() % 5] + std::to_string(random() % 100000) + ".mp3");
  }
  for (auto _ : state) {
    // Each iteration sorts a fresh copy of the unsorted names, so no iteration gets input that an
    // earlier one has already sorted.
    auto sorted = names;
    std::stable_sort(sorted.begin(), sorted.end(), ardevo::NaturalLess{});
    benchmark::DoNotOptimize(sorted);
  }
}
BENCHMARK(BM_NaturalSort100k)->Unit(benchmark::kMillisecond);

void BM_DecodeCp932EightMiB(benchmark::State& state) {
  const std::string unit_utf8 = "日本語のテキストと English words, 123.\r\n";
  iconv_t cd = iconv_open("CP932", "UTF-8");
  std::string unit(unit_utf8.size() * 2, '\0');
  char* in = const_cast<char*>(unit_utf8.data());
  std::size_t in_left = unit_utf8.size();
  char* out = unit.data();
  std::size_t out_left = unit.size();
  iconv(cd, &in, &in_left, &out, &out_left);
  iconv_close(cd);
  unit.resize(unit.size() - out_left);
  // Whole encoded units are appended only while one more still fits, so the input ends at or below
  // TEXT_FILE_LIMIT and no character is cut at the end.
  std::vector<std::uint8_t> bytes;
  while (bytes.size() + unit.size() <= ardevo::TEXT_FILE_LIMIT) bytes.insert(bytes.end(), unit.begin(), unit.end());
  for (auto _ : state) {
    auto text = ardevo::decode_cp932(bytes);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_DecodeCp932EightMiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
