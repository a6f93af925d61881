// Colours and fonts of the GTK window kit: the same colour values and font records as the
// Win32 kit, turned into the theme's colours and into CSS for a control.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string>

namespace elements::gtk {

// A colour setting: 0x00BBGGRR, or with bit 31 set a system colour index in the low byte, which
// is looked up in the GTK theme each time it is used, as Windows looks it up in its colour
// scheme.
using Colour = std::int32_t;
constexpr Colour systemColour(int index) {
  return static_cast<Colour>(0x80000000u | static_cast<unsigned>(index));
}

// What a colour setting is on this screen now. The system colours come from the theme:
//   24 (info background) and 23 (info text): a tooltip's background and text,
//   15 (button face) and 18 (button text): a push button's,
//    5 (window) and 8 (window text): an entry's,
//   13 (highlight) and 14 (highlight text): a selected item's,
// and any other index the theme's window background. A translucent theme colour is laid over
// the theme's window background, as the operator sees it.
GdkRGBA resolveColour(Colour c);
// The colour as CSS: "rgb(r,g,b)".
std::string cssColour(Colour c);

enum FontStyle : std::uint8_t { kBold = 1, kItalic = 2, kUnderline = 4, kStrikeOut = 8 };

struct TFontRec {
  std::wstring name;
  std::uint8_t size = 0;   // points
  std::uint8_t style = 0;  // FontStyle bits
  Colour colour = 0;
  std::uint8_t charset = 1;  // 204 Cyrillic, 1 the system default; fontconfig finds the glyphs
};

// The screen's vertical pixels per inch (the font resolution GTK uses, 96 unless the desktop
// sets another), read once and kept.
int screenPixelsPerInch();
// Character height in pixels for a size in points: (size * ppi + 36) / 72.
int characterHeight(int points);
// The font of a record as CSS declarations: the face (its first 31 characters; fontconfig picks
// the nearest one the system has), the character height as an absolute pixel size, the weight
// and the style.
std::string cssFont(const TFontRec& rec);

}  // namespace elements::gtk
