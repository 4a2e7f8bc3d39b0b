// The pages and assets compiled into the executable, each one brotli stream,
// found by its exact path and decompressed when served.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace ardevo::gtk {

struct EmbeddedAsset {
  std::string_view path;          // "/index.html", "/assets/..."
  std::string_view content_type;
  const std::uint8_t* compressed;
  std::size_t compressed_size;
  std::size_t size;               // decompressed
};

// Every embedded asset, sorted by path. Generated at build time.
std::span<const EmbeddedAsset> embedded_assets();

// The asset served under exactly `path`, or null.
const EmbeddedAsset* find_embedded_asset(std::string_view path);

std::expected<std::string, std::string> decompress_asset(const EmbeddedAsset& asset);

}  // namespace ardevo::gtk
