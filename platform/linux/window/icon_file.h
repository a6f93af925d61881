// Reading the images of a Windows .ico file, for a kit whose toolkit takes icons as pixels.
//
// An .ico holds a directory of images, each a device-independent bitmap (bottom row first,
// rows padded to 4 bytes) followed by its 1-bit AND mask, where a set bit is a transparent
// pixel. Images of 24 and 32 bits per pixel are read; others are skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace elements::gtk {

struct IconImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // top row first, 4 bytes a pixel
};

// The images in the file's order; empty when the data is not an icon file. Never reads past
// `size`, whatever the directory claims.
std::vector<IconImage> readIconFile(const std::uint8_t* data, std::size_t size);

}  // namespace elements::gtk
