// Colours and fonts of the GTK window port: the settings' colour values and font records, turned
// into the theme's colours and into CSS for a control.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "core/elements/colour_font.h"

namespace elements::gtk {

// What a colour setting is on this screen now. The system colours come from the theme:
//   24 (info background) and 23 (info text): a tooltip's background and text (behind a
//       control's text, 24 may give way to the background Windows gives it: resolveBackground),
//   15 (button face) and 18 (button text): a push button's,
//    5 (window) and 8 (window text): an entry's,
//   13 (highlight) and 14 (highlight text): a selected item's,
// and any other index the theme's window background. A translucent theme colour is laid over
// the theme's window background, as the operator sees it.
GdkRGBA resolveColour(Colour c);
// The theme changed: its colours are looked up again.
void forgetThemeColours();
// The colour as CSS: "rgb(r,g,b)".
std::string cssColour(Colour c);
std::string cssColour(GdkRGBA c);

// A control's background setting as drawn behind its text, of the colour `text`. The same as
// resolveColour, except for system colour 24: Windows gives it a light yellow (#FFFFE1) that
// dark text reads on, while many GTK themes draw their tooltips dark. The theme's tooltip
// background is taken where the text has the contrast body text needs on it (4.5 : 1), and
// Windows' #FFFFE1 where it has not.
GdkRGBA resolveBackground(Colour background, Colour text);
// The background Windows gives system colour 24 in its standard colours.
constexpr GdkRGBA kWindowsInfoBackground{1.0, 1.0, 225 / 255.0, 1.0};
// Body text needs this contrast at least (WCAG 2).
constexpr double kReadableContrast = 4.5;
// The contrast of two opaque colours, 1 to 21, from their relative luminance (WCAG 2).
double contrastRatio(GdkRGBA a, GdkRGBA b);

// The screen's vertical pixels per inch (the font resolution GTK uses, 96 unless the desktop
// sets another), read once and kept.
int screenPixelsPerInch();
// Character height in pixels for a size in points on this screen.
int characterHeight(int points);
// The font of a record as CSS declarations: the face (its first 31 characters; fontconfig picks
// the nearest one the system has), the character height as an absolute pixel size, the weight
// and the style.
std::string cssFont(const TFontRec& rec);

}  // namespace elements::gtk
