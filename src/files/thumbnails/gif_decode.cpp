// The first frame of a GIF through giflib, drawn on the logical screen. The
// screen starts transparent black, and transparent pixels keep that colour,
// since alpha is dropped without blending.
#include <gif_lib.h>

#include <memory>
#include <vector>

#include "files/thumbnails/image_decode.h"

namespace ardevo {
namespace {

// giflib's input callback; UserData holds the FILE* given to DGifOpen, and the count returned is
// what fread got, smaller at the end or on an error.
int read_from_file(GifFileType* gif, GifByteType* buffer, int length) {
  return static_cast<int>(
      std::fread(buffer, 1, static_cast<std::size_t>(length), static_cast<std::FILE*>(gif->UserData)));
}

// DGifCloseFile frees the handle; the error it reports is ignored.
struct GifCloser {
  void operator()(GifFileType* gif) const {
    int ignored = 0;
    DGifCloseFile(gif, &ignored);
  }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

// GifErrorString gives null for a code it does not know, hence the fallback text.
std::string gif_error(int code) {
  const char* text = GifErrorString(code);
  return text ? text : "GIF decoding failed";
}

// Reads the first image's pixel indices, rows in display order.
bool read_indices(GifFileType* gif, std::vector<GifByteType>& indices) {
  const GifImageDesc& frame = gif->Image;
  const int width = frame.Width;
  const int height = frame.Height;
  // Size computed in size_t so width times height cannot overflow int.
  indices.assign(static_cast<std::size_t>(width) * height, 0);
  auto row = [&](int y) { return indices.data() + static_cast<std::size_t>(y) * width; };
  if (!frame.Interlace) {
    for (int y = 0; y < height; ++y) {
      if (DGifGetLine(gif, row(y), width) == GIF_ERROR) return false;
    }
    return true;
  }
  // GIF interlacing stores rows in four passes: every 8th from 0, every 8th from 4, every 4th from
  // 2, every 2nd from 1; for a height of 5 the rows arrive as 0, 4, 2, 1, 3.
  static constexpr int START[] = {0, 4, 2, 1};
  static constexpr int STEP[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (int y = START[pass]; y < height; y += STEP[pass]) {
      if (DGifGetLine(gif, row(y), width) == GIF_ERROR) return false;
    }
  }
  return true;
}

// The logical screen, each side the first frame's when the screen gives none.
ImageSize canvas_size(const GifFileType& gif) {
  // Each side falls back separately when the screen gives zero for it.
  return {gif.SWidth > 0 ? gif.SWidth : gif.Image.Width, gif.SHeight > 0 ? gif.SHeight : gif.Image.Height};
}

// The GIF opened and read up to its first frame's pixels, with the colour
// index that frame marks transparent. The logical screen's size is checked
// first, before any other block is read; the frame's once its descriptor is.
struct FirstFrame {
  GifHandle gif;
  // The default matches no pixel index, so without a graphic control block nothing is transparent.
  int transparent = NO_TRANSPARENT_COLOR;
};

std::expected<FirstFrame, std::string> open_first_frame(std::FILE* file) {
  int error = 0;
  FirstFrame first{GifHandle(DGifOpen(file, read_from_file, &error))};
  GifFileType* gif = first.gif.get();
  if (!gif) return std::unexpected(gif_error(error));
  // The screen size is refused early only when both sides are given; a zero side is resolved after
  // the frame descriptor through canvas_size.
  if (gif->SWidth > 0 && gif->SHeight > 0) {
    if (auto fits = check_decode_size(gif->SWidth, gif->SHeight, 4); !fits) {
      return std::unexpected(fits.error());
    }
  }

  // Walks records up to the first image descriptor, consuming each extension in full; record types
  // other than these are skipped.
  for (;;) {
    GifRecordType record;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
      return std::unexpected(gif_error(gif->Error));
    }
    if (record == TERMINATE_RECORD_TYPE) {
      return std::unexpected(std::string("the GIF holds no image"));
    }
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
        return std::unexpected(gif_error(gif->Error));
      }
      // block[0] is the data length, and a graphic control block needs 4 bytes; a later block
      // before the image overwrites an earlier one's transparent index.
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock control{};
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
          first.transparent = control.TransparentColor;
        }
      }
      // Every remaining sub-block is read, block becoming null after the last, so the next record
      // type is read from the right place.
      while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
          return std::unexpected(gif_error(gif->Error));
        }
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;

    if (DGifGetImageDesc(gif) == GIF_ERROR) return std::unexpected(gif_error(gif->Error));
    const ImageSize canvas = canvas_size(*gif);
    if (auto fits = check_decode_size(canvas.width, canvas.height, 4); !fits) {
      return std::unexpected(fits.error());
    }
    // The frame is checked on its own, since its descriptor can name a size larger than the
    // canvas.
    if (auto fits = check_decode_size(gif->Image.Width, gif->Image.Height, 4); !fits) {
      return std::unexpected(fits.error());
    }
    // The reader now stands at the frame's pixel data, which read_indices reads next.
    return first;
  }
}

}  // namespace

std::expected<DecodedImage, std::string> decode_gif(std::FILE* file) {
  auto first = open_first_frame(file);
  if (!first) return std::unexpected(first.error());
  GifFileType* gif = first->gif.get();
  const int transparent = first->transparent;
  const GifImageDesc& frame = gif->Image;
  // The frame's local table wins over the global one.
  const ColorMapObject* colors = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (!colors) return std::unexpected(std::string("the GIF has no colour table"));
  const auto [canvas_width, canvas_height] = canvas_size(*gif);
  std::vector<GifByteType> indices;
  if (!read_indices(gif, indices)) return std::unexpected(gif_error(gif->Error));

  DecodedImage decoded;
  decoded.full_size = {canvas_width, canvas_height};
  decoded.image.size = decoded.full_size;
  // The canvas starts zero, black, 3 bytes per pixel.
  decoded.image.pixels.assign(static_cast<std::size_t>(canvas_width) * canvas_height * 3, 0);
  // The frame is placed at Left/Top and clipped: a frame 10 wide at Left 95 on a canvas 100 wide
  // draws only columns 95 to 99.
  for (int y = 0; y < frame.Height; ++y) {
    const int canvas_y = frame.Top + y;
    if (canvas_y < 0 || canvas_y >= canvas_height) continue;
    for (int x = 0; x < frame.Width; ++x) {
      const int canvas_x = frame.Left + x;
      if (canvas_x < 0 || canvas_x >= canvas_width) continue;
      const int index = indices[static_cast<std::size_t>(y) * frame.Width + x];
      // Transparent indices and those past the table leave the canvas black.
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

// Stops after the first frame's descriptor, so no pixel data is read.
std::expected<void, std::string> check_gif_fits(std::FILE* file) {
  auto first = open_first_frame(file);
  if (!first) return std::unexpected(first.error());
  return {};
}

}  // namespace ardevo
