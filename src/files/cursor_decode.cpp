/*
 * Decodes Windows .cur and icon files from their bytes. After a 6-byte header, the directory holds
 * 16-byte entries, and the one with the largest pixel area is chosen. An entry that starts with
 * the PNG signature is returned as PNG bytes. Any other entry is read as a bitmap: header, colour
 * table, bottom-up colour rows, then a 1-bit transparency mask. All numbers are little-endian, and
 * each read is preceded by a size check on the span.
 */
#include "files/cursor_decode.h"

#include <algorithm>
#include <array>

namespace ardevo {

namespace {

// Widths above MAX_SIDE are refused, and a stored height of 2048 caps the rows at 1024.
constexpr std::uint64_t MAX_SIDE = 1024;
constexpr std::uint64_t DIRECTORY_ENTRY = 16;

// Little-endian: bytes 0x34 0x12 read as 0x1234.
std::uint16_t u16_at(std::span<const std::uint8_t> data, std::uint64_t offset) {
  return static_cast<std::uint16_t>(data[offset] | (data[offset + 1] << 8));
}

std::uint32_t u32_at(std::span<const std::uint8_t> data, std::uint64_t offset) {
  return static_cast<std::uint32_t>(data[offset]) | (static_cast<std::uint32_t>(data[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(data[offset + 2]) << 16) |
         (static_cast<std::uint32_t>(data[offset + 3]) << 24);
}

std::int32_t i32_at(std::span<const std::uint8_t> data, std::uint64_t offset) {
  return static_cast<std::int32_t>(u32_at(data, offset));
}

// A stored side of 0 means 256 pixels, so a 0×0 entry has area 65536.
std::uint64_t side_of(std::uint8_t stored) { return stored == 0 ? 256 : stored; }

struct Entry {
  std::uint64_t area;
  std::uint32_t size;
  std::uint32_t offset;
};

// Entry index i starts at 6 + 16·i, so index 2 starts at 38. Bytes 0 and 1 give the sides, 8 the
// data size and 12 the data offset.
Entry entry_at(std::span<const std::uint8_t> file, std::uint64_t index) {
  const std::uint64_t base = 6 + index * DIRECTORY_ENTRY;
  return {side_of(file[base]) * side_of(file[base + 1]), u32_at(file, base + 8),
          u32_at(file, base + 12)};
}

struct Rgba {
  std::uint8_t r, g, b, a;
};

std::optional<CursorPicture> decode_bitmap(std::span<const std::uint8_t> data) {
  // The 4-byte check covers only the header-size field. Requiring at least 40 bytes, within the
  // data, makes the later reads up to offset 35 valid.
  if (data.size() < 4) return std::nullopt;
  const std::uint64_t header_size = u32_at(data, 0);
  if (header_size < 40 || header_size > data.size()) return std::nullopt;
  const std::int64_t width = i32_at(data, 4);
  const std::int64_t stored_height = i32_at(data, 8);
  const std::uint16_t bit_count = u16_at(data, 14);
  const std::uint32_t compression = u32_at(data, 16);
  const std::uint32_t colours_used = u32_at(data, 32);
  if (width < 1 || width > static_cast<std::int64_t>(MAX_SIDE)) return std::nullopt;
  // The stored height counts colour rows and mask rows together, so it must be even and at least
  // 2. The picture keeps half of it.
  if (stored_height < 2 || stored_height % 2 != 0 || stored_height > 2048) return std::nullopt;
  if (compression != 0) return std::nullopt;
  if (bit_count != 1 && bit_count != 4 && bit_count != 8 && bit_count != 24 && bit_count != 32) {
    return std::nullopt;
  }
  const auto w = static_cast<std::uint64_t>(width);
  const auto h = static_cast<std::uint64_t>(stored_height / 2);
  // A colour table is used only at 8 bits or fewer, sized by colours_used or else by 2^bit_count:
  // 4-bit with 0 gives 16 entries, 64 bytes.
  const std::uint64_t table_entries =
      bit_count <= 8 ? (colours_used != 0 ? colours_used : (std::uint64_t{1} << bit_count)) : 0;
  // Rows are padded to 4 bytes. For width 10 at 4 bits this is (40 + 31) / 32 × 4 = 8 bytes, and
  // the mask row is (10 + 31) / 32 × 4 = 4 bytes.
  const std::uint64_t colour_stride = ((w * bit_count + 31) / 32) * 4;
  const std::uint64_t mask_stride = ((w + 31) / 32) * 4;
  const std::uint64_t colours_start = header_size + 4 * table_entries;
  const std::uint64_t mask_start = colours_start + colour_stride * h;
  // All in 64 bits: a colours-used count near 2^32 cannot wrap the sum.
  if (mask_start + mask_stride * h > data.size()) return std::nullopt;

  std::vector<Rgba> table;
  table.reserve(table_entries);
  for (std::uint64_t i = 0; i < table_entries; ++i) {
    const std::uint64_t at = header_size + 4 * i;
    // Table entries are stored blue, green, red, unused, and become opaque RGBA.
    table.push_back({data[at + 2], data[at + 1], data[at], 255});
  }
  // An index past the table gives opaque black rather than a read outside it.
  auto from_table = [&](std::uint64_t index) {
    return index < table.size() ? table[index] : Rgba{0, 0, 0, 255};
  };

  CursorPicture picture;
  picture.width = static_cast<std::uint32_t>(w);
  picture.height = static_cast<std::uint32_t>(h);
  picture.rgba.resize(w * h * 4);
  bool any_alpha = false;
  for (std::uint64_t y = 0; y < h; ++y) {
    // Rows are stored bottom-up, so output row 0 reads the last stored row.
    const std::uint64_t row = colours_start + (h - 1 - y) * colour_stride;
    for (std::uint64_t x = 0; x < w; ++x) {
      Rgba pixel{};
      switch (bit_count) {
        case 1:
          // 1-bit pixels are read most significant bit first. 4-bit pixels take the high nibble
          // for even x.
          pixel = from_table((data[row + x / 8] >> (7 - x % 8)) & 1);
          break;
        case 4: {
          const std::uint8_t byte = data[row + x / 2];
          pixel = from_table(x % 2 == 0 ? byte >> 4 : byte & 0x0F);
          break;
        }
        case 8:
          pixel = from_table(data[row + x]);
          break;
        case 24:
          pixel = {data[row + 3 * x + 2], data[row + 3 * x + 1], data[row + 3 * x], 255};
          break;
        default:
          pixel = {data[row + 4 * x + 2], data[row + 4 * x + 1], data[row + 4 * x],
                   data[row + 4 * x + 3]};
          // Records whether any 32-bit pixel has non-zero alpha, which decides below whether the
          // mask is used.
          any_alpha = any_alpha || pixel.a != 0;
          break;
      }
      std::uint8_t* out = &picture.rgba[(y * w + x) * 4];
      out[0] = pixel.r;
      out[1] = pixel.g;
      out[2] = pixel.b;
      out[3] = pixel.a;
    }
  }

  // A 32-bit picture with its own alpha keeps it; every other one takes its
  // transparency from the mask (all-zero alpha counts as opaque first).
  if (bit_count == 32 && any_alpha) return picture;
  for (std::uint64_t y = 0; y < h; ++y) {
    const std::uint64_t row = mask_start + (h - 1 - y) * mask_stride;
    for (std::uint64_t x = 0; x < w; ++x) {
      std::uint8_t& alpha = picture.rgba[(y * w + x) * 4 + 3];
      // A 32-bit picture with all-zero alpha is first made opaque. Other depths are already at
      // 255.
      if (bit_count == 32) alpha = 255;
      // A set mask bit makes the pixel fully transparent.
      if ((data[row + x / 8] >> (7 - x % 8)) & 1) alpha = 0;
    }
  }
  return picture;
}

}  // namespace

std::optional<CursorPicture> decode_cursor(std::span<const std::uint8_t> file) {
  // The header needs reserved 0, type 1 or 2, a non-zero count, and room for at least one entry.
  if (file.size() < 6) return std::nullopt;
  const std::uint16_t reserved = u16_at(file, 0);
  const std::uint16_t type = u16_at(file, 2);
  const std::uint16_t count = u16_at(file, 4);
  if (reserved != 0 || (type != 1 && type != 2) || count == 0) return std::nullopt;
  if (file.size() < 6 + DIRECTORY_ENTRY) return std::nullopt;

  Entry chosen = entry_at(file, 0);
  // The scan stops at count or at the last entry that fits wholly in the file. With >=, a later
  // entry of equal area replaces an earlier one.
  for (std::uint64_t i = 1; i < count && 6 + (i + 1) * DIRECTORY_ENTRY <= file.size(); ++i) {
    const Entry candidate = entry_at(file, i);
    if (candidate.area >= chosen.area) chosen = candidate;
  }
  if (chosen.size == 0) return std::nullopt;
  // The sum is taken in 64 bits, so an offset near 2^32 cannot wrap past the size check.
  if (std::uint64_t{chosen.offset} + chosen.size > file.size()) return std::nullopt;
  const auto data = file.subspan(chosen.offset, chosen.size);

  constexpr std::array<std::uint8_t, 4> PNG_START = {0x89, 'P', 'N', 'G'};
  if (data.size() >= 4 && std::equal(PNG_START.begin(), PNG_START.end(), data.begin())) {
    CursorPicture picture;
    picture.png.emplace(data.begin(), data.end());
    return picture;
  }
  return decode_bitmap(data);
}

}  // namespace ardevo
