/*
 * Decodes a Windows .ico byte buffer into top-row-first RGBA images. readIconFile walks the
 * directory, checks each entry's range and bitmap header against the buffer, and skips any entry
 * it cannot read. Each kept image is copied row by row: the stored rows are flipped,
 * blue-green-red becomes RGBA, and transparency comes from the AND mask.
 */
#include "platform/linux/window/icon_file.h"

namespace elements::gtk {

namespace {

std::uint32_t le16(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0] | (p[1] << 8));
}
std::uint32_t le32(const std::uint8_t* p) {
  return le16(p) | (le16(p + 2) << 16);
}

}  // namespace

std::vector<IconImage> readIconFile(const std::uint8_t* data, std::size_t size) {
  std::vector<IconImage> images;
  // The directory: reserved 0, type 1 (icon), the image count, then 16 bytes per image.
  if (!data || size < 6 || le16(data) != 0 || le16(data + 2) != 1) return images;
  std::size_t count = le16(data + 4);
  // The directory alone needs 6 bytes plus 16 per entry (3 images: 54 bytes); a shorter buffer
  // gives no images.
  if (size < 6 + 16 * count) return images;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = data + 6 + 16 * i;
    std::size_t bytes = le32(entry + 8);
    std::size_t offset = le32(entry + 12);
    // The order of the tests matters: offset is checked first so that size - offset cannot wrap,
    // and the subtraction keeps offset + bytes from overflowing.
    if (offset > size || bytes > size - offset || bytes < 40) continue;
    const std::uint8_t* dib = data + offset;
    if (le32(dib) < 40) continue;  // the header's own size
    auto width = static_cast<std::int32_t>(le32(dib + 4));
    // The height counts the colour rows and the mask rows.
    auto doubled = static_cast<std::int32_t>(le32(dib + 8));
    std::uint32_t bits = le16(dib + 14);
    std::uint32_t compression = le32(dib + 16);
    if (width <= 0 || width > 1024 || doubled <= 0 || doubled % 2 || doubled / 2 > 1024 ||
        compression != 0 || (bits != 24 && bits != 32))
      continue;
    int height = doubled / 2;
    // Rows are padded to 4 bytes. A 16-pixel row at 24 bits is 384 bits, so (384+31)/32*4 = 48
    // bytes, and its mask row is 4 bytes.
    std::size_t colourStride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    std::size_t maskStride = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
    std::size_t header = le32(dib);
    // For that 16x16 image with a 40-byte header, 40 + 52*16 = 872 bytes must fit inside the
    // entry.
    std::size_t need = header + (colourStride + maskStride) * static_cast<std::size_t>(height);
    if (need > bytes) continue;

    IconImage image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    const std::uint8_t* colours = dib + header;
    const std::uint8_t* mask = colours + colourStride * static_cast<std::size_t>(height);
    for (int y = 0; y < height; ++y) {
      // Bottom row first in the file.
      auto row = static_cast<std::size_t>(height - 1 - y);
      const std::uint8_t* c = colours + row * colourStride;
      const std::uint8_t* m = mask + row * maskStride;
      for (int x = 0; x < width; ++x) {
        auto ux = static_cast<std::size_t>(x);
        const std::uint8_t* px = c + ux * (bits / 8);
        std::uint8_t* out =
            &image.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + ux) * 4];
        out[0] = px[2];
        out[1] = px[1];
        out[2] = px[0];
        // Mask bits run from the high bit, so x = 9 reads byte 1, bit 6.
        bool clear = (m[ux / 8] >> (7 - ux % 8)) & 1;
        std::uint8_t alpha = bits == 32 ? px[3] : 255;
        out[3] = clear ? 0 : alpha;
      }
    }
    images.push_back(std::move(image));
  }
  return images;
}

}  // namespace elements::gtk
