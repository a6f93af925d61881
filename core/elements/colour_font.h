// Colour values and font records as the settings give them, the same for every window port: each
// kit turns them into its platform's colours and fonts (platform/win32/window/gdi.h,
// platform/linux/window/look.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace elements {

// A colour setting: 0x00BBGGRR, or with bit 31 set a system colour index in the low byte. A
// system colour is looked up each time it is used (in the Windows colour scheme, in the GTK
// theme), so that the panel follows the user's colours.
using Colour = std::int32_t;
constexpr Colour systemColour(int index) {
  return static_cast<Colour>(0x80000000u | static_cast<unsigned>(index));
}
constexpr bool isSystemColour(Colour c) {
  return (static_cast<std::uint32_t>(c) & 0x80000000u) != 0;
}
constexpr int systemColourIndex(Colour c) {
  return static_cast<int>(static_cast<std::uint32_t>(c) & 0xFFu);
}

enum FontStyle : std::uint8_t { kBold = 1, kItalic = 2, kUnderline = 4, kStrikeOut = 8 };

struct TFontRec {
  std::wstring name;
  std::uint8_t size = 0;   // points
  std::uint8_t style = 0;  // FontStyle bits
  Colour colour = 0;
  // 204 Cyrillic, 1 the system default. Where fonts are found by their glyphs (fontconfig), the
  // face found has the Cyrillic letters anyway.
  std::uint8_t charset = 1;
};

// How much of a face name a font is asked for by: Windows keeps 31 characters of it (32 with the
// terminating zero), and every port cuts it there, so that each asks for the same face.
constexpr std::size_t kFaceNameLength = 31;

// Character height in pixels for a size in points on a screen of `pixelsPerInch`, rounded to the
// nearest pixel as Windows rounds it (a half up): (points * ppi + 36) / 72.
constexpr int characterHeightAt(int points, int pixelsPerInch) {
  return (points * pixelsPerInch + 36) / 72;
}

}  // namespace elements
