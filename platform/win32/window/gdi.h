// Colours, fonts and the GDI objects that the window elements own.
#pragma once

#include <windows.h>

#include <utility>

#include "core/elements/colour_font.h"

namespace elements::win {

// A colour setting as GDI draws it now: a system colour looked up in the user's colour scheme.
COLORREF resolveColour(Colour c);

// Owns one GDI object; copying is impossible, so it is deleted exactly once.
template <class H>
class GdiObject {
 public:
  GdiObject() = default;
  explicit GdiObject(H h) : h_(h) {}
  GdiObject(GdiObject&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  GdiObject& operator=(GdiObject&& o) noexcept {
    if (this != &o) reset(std::exchange(o.h_, nullptr));
    return *this;
  }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  ~GdiObject() { reset(); }
  void reset(H h = nullptr) {
    if (h_) DeleteObject(h_);
    h_ = h;
  }
  H get() const { return h_; }

 private:
  H h_ = nullptr;
};

// A window's device context, released when the guard goes (GetDC / ReleaseDC). With no window,
// the screen's.
class WindowDc {
 public:
  explicit WindowDc(HWND hwnd) : hwnd_(hwnd), dc_(GetDC(hwnd)) {}
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  ~WindowDc() {
    if (dc_) ReleaseDC(hwnd_, dc_);
  }
  HDC get() const { return dc_; }

 private:
  HWND hwnd_;
  HDC dc_;
};

// An object selected into a device context for the guard's scope; the one it replaced is put
// back when the guard goes, so the object can be deleted later without being selected.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object)
      : dc_(dc), old_(dc && object ? SelectObject(dc, object) : nullptr) {}
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;
  ~SelectedObject() {
    if (old_) SelectObject(dc_, old_);
  }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// A solid brush for a colour setting, made again only when the resolved colour changes.
class ColourBrush {
 public:
  HBRUSH get(Colour c);

 private:
  GdiObject<HBRUSH> brush_;
  COLORREF made_ = CLR_INVALID;
};

// The screen's vertical pixels per inch, read once and kept.
int screenPixelsPerInch();
// Character height in pixels for a size in points on this screen.
int characterHeight(int points);
// The font of a record, requested by character height; a missing face is left to the system's
// font matching. Empty when the system cannot make the font at all: the control then keeps the
// system font, which is still readable.
GdiObject<HFONT> makeFont(const TFontRec& rec);

}  // namespace elements::win
