/*
 * Gives the files tests helpers to write and read whole files, to turn strings into byte vectors,
 * and to convert text between encodings with iconv for fixtures. A static initializer fixes
 * LANGUAGE before the tests start.
 */
#include "test_support.h"

#include <iconv.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ardevo::testing {

namespace {

// Tests compare English messages; the language is fixed before first use.
[[maybe_unused]] const bool english_messages = [] {
  // This runs during static initialization, before any test, and overwrites any inherited value.
  setenv("LANGUAGE", "en", 1);
  return true;
}();

}  // namespace

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  // Truncation replaces any earlier content, and binary mode keeps the bytes unchanged. A failed
  // write throws, so the fixture problem fails the test.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that can't be opened gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string iconv_convert(std::string_view text, const char* from, const char* to) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  // The output is converted in one pass into a buffer of four times the input plus 16 bytes, for
  // example 56 bytes for 10 input bytes. If that is too small, iconv returns -1 and this throws.
  std::string out(text.size() * 4 + 16, '\0');
  char* in_ptr = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char* out_ptr = out.data();
  std::size_t out_left = out.size();
  const std::size_t result = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  if (result == static_cast<std::size_t>(-1)) throw std::runtime_error("iconv failed");
  // Trims the part of the buffer that iconv left unwritten.
  out.resize(out.size() - out_left);
  return out;
}

}  // namespace ardevo::testing
