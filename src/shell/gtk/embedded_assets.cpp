/*
 * Finds compiled-in assets by exact path through a binary search of the sorted table. It also
 * expands an asset's brotli stream into a string of its recorded size.
 */
#include "shell/gtk/embedded_assets.h"

#include <brotli/decode.h>

#include <algorithm>

namespace ardevo::gtk {

const EmbeddedAsset* find_embedded_asset(std::string_view path) {
  const auto assets = embedded_assets();
  // This needs the table sorted by path. If the first element not less than path has another path,
  // there is no match.
  const auto found = std::lower_bound(
      assets.begin(), assets.end(), path,
      [](const EmbeddedAsset& asset, std::string_view wanted) { return asset.path < wanted; });
  if (found == assets.end() || found->path != path) return nullptr;
  return &*found;
}

std::expected<std::string, std::string> decompress_asset(const EmbeddedAsset& asset) {
  if (asset.size == 0) return std::string();
  std::string decoded(asset.size, '\0');
  std::size_t decoded_size = decoded.size();
  const auto result =
      BrotliDecoderDecompress(asset.compressed_size, asset.compressed, &decoded_size,
                              reinterpret_cast<std::uint8_t*>(decoded.data()));
  // The buffer holds exactly size bytes, so a decoder error and a short output both count as
  // damage.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != asset.size) {
    return std::unexpected("embedded asset " + std::string(asset.path) + " is damaged");
  }
  return decoded;
}

}  // namespace ardevo::gtk
