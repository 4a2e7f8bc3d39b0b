// Stand-in for the GPU transcription program. It checks its command line
// ("--model M --pcm P --language L", P an existing file), records it, and then
// plays the script in FAKE_GPU_PROGRAM_SCRIPT, one step per line:
//   out TEXT       TEXT and "\n" on standard output
//   raw TEXT       TEXT alone on standard output (no line break)
//   err TEXT       TEXT and "\n" on standard error
//   sleep MS       pause
//   flood BYTES    that many "x" and "\n" on standard output (blocks on a
//                  full pipe that nobody reads)
//   close-stdout   close standard output and go on
//   exit CODE      end with that code (the default end is exit 0)
// TEXT takes the escapes \r, \\ and \xHH. FAKE_GPU_PROGRAM_RECORD names a file
// that receives the arguments, one a line, then "pcm-bytes N".
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
    } else if (text[i + 1] == 'r') {
      out += '\r';
      ++i;
    } else if (text[i + 1] == 'x' && i + 3 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += text[i + 1];
      ++i;
    }
  }
  return out;
}

void write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool shape = argc == 7 && std::string(argv[1]) == "--model" && std::string(argv[3]) == "--pcm" &&
                     std::string(argv[5]) == "--language";
  struct stat pcm {};
  if (!shape || ::stat(argv[4], &pcm) != 0) {
    std::fputs("fake gpu program: bad command line\n", stderr);
    return 64;
  }
  if (const char* record = std::getenv("FAKE_GPU_PROGRAM_RECORD")) {
    std::ofstream file(record);
    for (int i = 1; i < argc; ++i) file << argv[i] << '\n';
    file << "pcm-bytes " << pcm.st_size << '\n';
  }
  const char* script = std::getenv("FAKE_GPU_PROGRAM_SCRIPT");
  std::istringstream steps(script ? script : "");
  for (std::string line; std::getline(steps, line);) {
    const std::size_t space = line.find(' ');
    const std::string op = line.substr(0, space);
    const std::string arg = space == std::string::npos ? "" : line.substr(space + 1);
    if (op == "out") {
      write_all(1, unescape(arg) + "\n");
    } else if (op == "raw") {
      write_all(1, unescape(arg));
    } else if (op == "err") {
      write_all(2, unescape(arg) + "\n");
    } else if (op == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(arg)));
    } else if (op == "flood") {
      write_all(1, std::string(std::stoul(arg), 'x') + "\n");
    } else if (op == "close-stdout") {
      ::close(1);
    } else if (op == "exit") {
      return std::stoi(arg);
    }
  }
  return 0;
}
