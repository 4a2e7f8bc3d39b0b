// The first frame of a GIF through giflib, drawn on the logical screen. The
// screen starts transparent black, and transparent pixels keep that colour,
// since alpha is dropped without blending.
#include <gif_lib.h>

#include <memory>
#include <vector>

#include "files/thumbnails/image_decode.h"

namespace ardevo {
namespace {

int read_from_file(GifFileType* gif, GifByteType* buffer, int length) {
  return static_cast<int>(
      std::fread(buffer, 1, static_cast<std::size_t>(length), static_cast<std::FILE*>(gif->UserData)));
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int ignored = 0;
    DGifCloseFile(gif, &ignored);
  }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

std::string gif_error(int code) {
  const char* text = GifErrorString(code);
  return text ? text : "GIF decoding failed";
}

// Reads the first image's pixel indices, rows in display order.
bool read_indices(GifFileType* gif, std::vector<GifByteType>& indices) {
  const GifImageDesc& frame = gif->Image;
  const int width = frame.Width;
  const int height = frame.Height;
  indices.assign(static_cast<std::size_t>(width) * height, 0);
  auto row = [&](int y) { return indices.data() + static_cast<std::size_t>(y) * width; };
  if (!frame.Interlace) {
    for (int y = 0; y < height; ++y) {
      if (DGifGetLine(gif, row(y), width) == GIF_ERROR) return false;
    }
    return true;
  }
  static constexpr int START[] = {0, 4, 2, 1};
  static constexpr int STEP[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (int y = START[pass]; y < height; y += STEP[pass]) {
      if (DGifGetLine(gif, row(y), width) == GIF_ERROR) return false;
    }
  }
  return true;
}

}  // namespace

std::expected<DecodedImage, std::string> decode_gif(std::FILE* file) {
  int error = 0;
  GifHandle gif(DGifOpen(file, read_from_file, &error));
  if (!gif) return std::unexpected(gif_error(error));

  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType record;
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) {
      return std::unexpected(gif_error(gif->Error));
    }
    if (record == TERMINATE_RECORD_TYPE) {
      return std::unexpected(std::string("the GIF holds no image"));
    }
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) {
        return std::unexpected(gif_error(gif->Error));
      }
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock control{};
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
          transparent = control.TransparentColor;
        }
      }
      while (block) {
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) {
          return std::unexpected(gif_error(gif->Error));
        }
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;

    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return std::unexpected(gif_error(gif->Error));
    const GifImageDesc& frame = gif->Image;
    const ColorMapObject* colors = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!colors) return std::unexpected(std::string("the GIF has no colour table"));
    const int canvas_width = gif->SWidth > 0 ? gif->SWidth : frame.Width;
    const int canvas_height = gif->SHeight > 0 ? gif->SHeight : frame.Height;
    if (auto fits = check_decode_size(canvas_width, canvas_height, 4); !fits) {
      return std::unexpected(fits.error());
    }
    if (auto fits = check_decode_size(frame.Width, frame.Height, 4); !fits) {
      return std::unexpected(fits.error());
    }
    std::vector<GifByteType> indices;
    if (!read_indices(gif.get(), indices)) return std::unexpected(gif_error(gif->Error));

    DecodedImage decoded;
    decoded.full_size = {canvas_width, canvas_height};
    decoded.image.size = decoded.full_size;
    decoded.image.pixels.assign(static_cast<std::size_t>(canvas_width) * canvas_height * 3, 0);
    for (int y = 0; y < frame.Height; ++y) {
      const int canvas_y = frame.Top + y;
      if (canvas_y < 0 || canvas_y >= canvas_height) continue;
      for (int x = 0; x < frame.Width; ++x) {
        const int canvas_x = frame.Left + x;
        if (canvas_x < 0 || canvas_x >= canvas_width) continue;
        const int index = indices[static_cast<std::size_t>(y) * frame.Width + x];
        if (index == transparent || index >= colors->ColorCount) continue;
        const GifColorType& color = colors->Colors[index];
        std::uint8_t* out = decoded.image.pixels.data() +
                            (static_cast<std::size_t>(canvas_y) * canvas_width + canvas_x) * 3;
        out[0] = color.Red;
        out[1] = color.Green;
        out[2] = color.Blue;
      }
    }
    return decoded;
  }
}

}  // namespace ardevo
