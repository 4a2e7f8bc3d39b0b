// A stand-in for the upscaling engine. It checks its command line as the
// upscale jobs write it (-i -o -n -s -t 200 -g 0 -f -m, in that order, run
// from the engine's folder with the model files present), enlarges every
// input for real with libvips, and prints percent lines to standard error as
// the engine does.
//
// FAKE_UPSCALER_MODE: "ok" (default); "fail" (a few log lines, exit 3);
// "hang" (one percent line, then waits until killed); "partial" (folder
// mode: half the frames, exit 0; one image: no output, exit 0); "cut" (one
// image written, then cut to half its length, exit 0).
// FAKE_UPSCALER_RECORD: a file the command line is appended to, one argument
// per line, then an empty line.
#include <unistd.h>
#include <vips/vips.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

int refuse(const std::string& why) {
  std::fprintf(stderr, "fake-upscaler: bad arguments: %s\n", why.c_str());
  return 64;
}

std::string env_or(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

bool write_scaled(const fs::path& input, const fs::path& output, int scale,
                  const std::string& format) {
  VipsImage* in = vips_image_new_from_file(input.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
  if (!in) return false;
  VipsImage* out = nullptr;
  int failed = vips_resize(in, &out, scale, nullptr);
  g_object_unref(in);
  if (failed) return false;
  if (format == "jpg") {
    failed = vips_jpegsave(out, output.c_str(), "Q", 90, nullptr);
  } else if (format == "webp") {
    failed = vips_webpsave(out, output.c_str(), nullptr);
  } else {
    failed = vips_pngsave(out, output.c_str(), "compression", 1, nullptr);
  }
  g_object_unref(out);
  return failed == 0;
}

void percent_lines() {
  for (const char* line : {"0.00%", "50.00%", "100.00%"}) std::fprintf(stderr, "%s\n", line);
  std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (const char* record = std::getenv("FAKE_UPSCALER_RECORD")) {
    std::ofstream out(record, std::ios::app);
    for (const auto& arg : args) out << arg << "\n";
    out << "\n";
  }

  static const char* kFlags[] = {"-i", "-o", "-n", "-s", "-t", "-g", "-f", "-m"};
  if (args.size() != 16) return refuse("expected 16 arguments, got " + std::to_string(args.size()));
  for (std::size_t i = 0; i < 8; ++i) {
    if (args[2 * i] != kFlags[i]) return refuse("argument " + std::to_string(2 * i + 1) + " is " + args[2 * i]);
  }
  const fs::path input = args[1], output = args[3], models = args[15];
  const std::string model = args[5], format = args[13];
  const int scale = std::atoi(args[7].c_str());
  if (args[9] != "200" || args[11] != "0") return refuse("tile size or GPU id");
  if (format != "png" && format != "jpg" && format != "webp") return refuse("format " + format);
  std::string param;
  if (model == "realesrgan-x4plus" && scale == 4) {
    param = "realesrgan-x4plus";
  } else if (model == "realesr-animevideov3" && scale >= 2 && scale <= 4) {
    param = "realesr-animevideov3-x" + std::to_string(scale);
  } else {
    return refuse("model " + model + " at scale " + args[7]);
  }
  if (!fs::is_regular_file(models / (param + ".param")) || !fs::is_regular_file(models / (param + ".bin"))) {
    return refuse("model files of " + param + " missing in " + models.string());
  }
  std::error_code error;
  if (fs::current_path(error) != fs::weakly_canonical(fs::absolute(models).parent_path(), error)) {
    return refuse("not run from the engine's folder");
  }

  const std::string mode = env_or("FAKE_UPSCALER_MODE", "ok");
  if (mode == "fail") {
    std::fprintf(stderr, "vkCreateInstance failed -9\n12.00%%\ninvalid gpu device\n");
    return 3;
  }
  if (mode == "hang") {
    std::fprintf(stderr, "0.00%%\n");
    std::fflush(stderr);
    for (;;) pause();
  }
  if (VIPS_INIT(argv[0])) return 70;

  if (fs::is_directory(input)) {
    std::vector<fs::path> frames;
    for (const auto& entry : fs::directory_iterator(input)) frames.push_back(entry.path());
    std::sort(frames.begin(), frames.end());
    if (mode == "partial") frames.resize(frames.size() / 2);
    fs::create_directories(output);
    for (const auto& frame : frames) {
      percent_lines();
      const fs::path target = output / (frame.stem().string() + "." + format);
      if (!write_scaled(frame, target, scale, format)) {
        std::fprintf(stderr, "decode image %s failed\n", frame.c_str());
        return 1;
      }
    }
    return 0;
  }
  percent_lines();
  if (mode == "partial") return 0;
  if (!write_scaled(input, output, scale, format)) {
    std::fprintf(stderr, "%s\n", vips_error_buffer());
    return 1;
  }
  if (mode == "cut") fs::resize_file(output, fs::file_size(output) / 2);
  return 0;
}
