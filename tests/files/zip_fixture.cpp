/*
 * Builds ZIP archives in memory with stored, uncompressed entries. Each entry's local header and
 * data are appended to `body`, and at the same time a matching central-directory record goes into
 * `directory`, pointing back at the entry's offset in `body`. The result is the body, then the
 * directory, then an end record that gives the entry count, the directory's size and its offset.
 * crc32_of supplies the checksum that both headers carry.
 */
#include "zip_fixture.h"

namespace ardevo::testing {

std::uint32_t crc32_of(const std::string& data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : data) {
    crc ^= byte;
    // 0u − (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // XORed in without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

namespace {

// ZIP fields are little-endian: low byte first.
void put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

}  // namespace

std::string build_stored_zip(const std::vector<ZipFixtureEntry>& entries) {
  std::string body;
  std::string directory;
  for (const auto& entry : entries) {
    // Taken before the local header is written, so the central directory points at the header's
    // start.
    const std::uint32_t offset = static_cast<std::uint32_t>(body.size());
    // Bit 0 marks the entry as encrypted and bit 11 (0x800) marks the name as UTF-8; both headers
    // carry the same flags.
    const std::uint32_t flags = (entry.encrypted ? 1u : 0u) | (entry.utf8_flag ? 0x800u : 0u);
    // An encrypted entry carries a 12-byte header before its (here
    // meaningless) data.
    const std::string stored = entry.encrypted ? std::string(12, '\x5A') + entry.data : entry.data;
    const std::uint32_t crc = crc32_of(entry.data);

    put32(body, 0x04034b50);
    put16(body, 20);
    put16(body, flags);
    put16(body, 0);       // stored
    put16(body, 0);       // time
    put16(body, 0x21);    // date: 1980-01-01
    put32(body, crc);
    // The stored size includes the 12-byte header of an encrypted entry, while the uncompressed
    // size is the plain data.
    put32(body, static_cast<std::uint32_t>(stored.size()));
    put32(body, static_cast<std::uint32_t>(entry.data.size()));
    put16(body, static_cast<std::uint32_t>(entry.name.size()));
    put16(body, 0);
    body += entry.name;
    body += stored;

    put32(directory, 0x02014b50);
    put16(directory, 20);  // made by MS-DOS
    put16(directory, 20);
    put16(directory, flags);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0x21);
    put32(directory, crc);
    put32(directory, static_cast<std::uint32_t>(stored.size()));
    put32(directory, static_cast<std::uint32_t>(entry.data.size()));
    put16(directory, static_cast<std::uint32_t>(entry.name.size()));
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, 0);
    put32(directory, offset);
    directory += entry.name;
  }
  std::string out = body + directory;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(directory.size()));
  // The directory starts right after the body, so its offset is the body's size.
  put32(out, static_cast<std::uint32_t>(body.size()));
  put16(out, 0);
  return out;
}

}  // namespace ardevo::testing
