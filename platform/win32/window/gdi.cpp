/*
 * Turns colour settings into GDI colours, keeps one solid brush per owner that is remade only when
 * its resolved colour changes, reads the screen's pixels per inch once, and builds fonts from font
 * records.
 */
#include "platform/win32/window/gdi.h"

#include <algorithm>

namespace elements::win {

COLORREF resolveColour(Colour c) {
  if (isSystemColour(c)) return GetSysColor(systemColourIndex(c));
  // Any other colour keeps only its low three bytes, the red, green and blue parts.
  return static_cast<COLORREF>(c) & 0x00FFFFFF;
}

HBRUSH ColourBrush::get(Colour c) {
  COLORREF rgb = resolveColour(c);
  // Remaking the brush deletes the one handed out before, so a caller must not keep an earlier
  // handle.
  if (!brush_.get() || rgb != made_) {
    brush_.reset(CreateSolidBrush(rgb));
    made_ = rgb;
  }
  return brush_.get();
}

int screenPixelsPerInch() {
  static const int ppi = [] {
    WindowDc screen(nullptr);
    int v = screen.get() ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 0;
    // Without a screen context or a positive reading, 96 is assumed.
    return v > 0 ? v : 96;
  }();
  return ppi;
}

int characterHeight(int points) {
  return characterHeightAt(points, screenPixelsPerInch());
}

GdiObject<HFONT> makeFont(const TFontRec& rec) {
  LOGFONTW lf{};
  lf.lfHeight = -characterHeight(rec.size);  // negative: character height, leading excluded
  lf.lfWeight = (rec.style & kBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (rec.style & kItalic) ? 1 : 0;
  lf.lfUnderline = (rec.style & kUnderline) ? 1 : 0;
  lf.lfStrikeOut = (rec.style & kStrikeOut) ? 1 : 0;
  lf.lfCharSet = rec.charset;
  static_assert(kFaceNameLength < LF_FACESIZE, "the face name and its terminating zero fit");
  // A longer name is cut, and the static_assert leaves room for the terminating zero.
  std::size_t n = std::min(rec.name.size(), kFaceNameLength);
  std::copy_n(rec.name.data(), n, lf.lfFaceName);
  lf.lfFaceName[n] = L'\0';
  return GdiObject<HFONT>(CreateFontIndirectW(&lf));
}

}  // namespace elements::win
