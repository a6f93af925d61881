#include "platform/linux/window/look.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "platform/linux/window/text.h"

namespace elements::gtk {

namespace {

// The style of a widget as the theme draws it, without making the widget: a path of object
// names and classes.
struct StylePath {
  const char* node;
  const char* styleClass;
  GType type;
};

GdkRGBA themeColour(const StylePath& where, const char* property) {
  GtkWidgetPath* path = gtk_widget_path_new();
  gtk_widget_path_append_type(path, where.type);
  gtk_widget_path_iter_set_object_name(path, -1, where.node);
  if (where.styleClass) gtk_widget_path_iter_add_class(path, -1, where.styleClass);
  GtkStyleContext* context = gtk_style_context_new();
  gtk_style_context_set_path(context, path);
  if (GdkScreen* screen = gdk_screen_get_default()) gtk_style_context_set_screen(context, screen);
  GdkRGBA* value = nullptr;
  gtk_style_context_get(context, GTK_STATE_FLAG_NORMAL, property, &value, nullptr);
  GdkRGBA colour{0, 0, 0, 1};
  if (value) {
    colour = *value;
    gdk_rgba_free(value);
  }
  g_object_unref(context);
  gtk_widget_path_unref(path);
  return colour;
}

GdkRGBA overOpaque(GdkRGBA top, GdkRGBA below) {
  auto mix = [&](double a, double b) { return a * top.alpha + b * (1.0 - top.alpha); };
  return {mix(top.red, below.red), mix(top.green, below.green), mix(top.blue, below.blue), 1.0};
}

GdkRGBA windowBackground() {
  GdkRGBA bg = themeColour({"window", "background", GTK_TYPE_WINDOW}, "background-color");
  return overOpaque(bg, GdkRGBA{1, 1, 1, 1});
}

GdkRGBA systemColourNow(int index) {
  StylePath tooltip{"tooltip", "background", GTK_TYPE_WINDOW};
  StylePath button{"button", nullptr, GTK_TYPE_BUTTON};
  StylePath entry{"entry", nullptr, GTK_TYPE_ENTRY};
  StylePath selection{"selection", nullptr, GTK_TYPE_ENTRY};
  GdkRGBA colour;
  switch (index) {
    case 24:
      colour = themeColour(tooltip, "background-color");
      break;
    case 23:
      colour = themeColour(tooltip, "color");
      break;
    case 15:
      colour = themeColour(button, "background-color");
      break;
    case 18:
      colour = themeColour(button, "color");
      break;
    case 5:
      colour = themeColour(entry, "background-color");
      break;
    case 8:
      colour = themeColour(entry, "color");
      break;
    case 13:
      colour = themeColour(selection, "background-color");
      break;
    case 14:
      colour = themeColour(selection, "color");
      break;
    default:
      return windowBackground();
  }
  return overOpaque(colour, windowBackground());
}

// The theme's colours as looked up, each once until the theme changes: a lookup computes a
// style of its own, and every control's style asks for some of them again and again.
struct ThemeColours {
  GdkRGBA colour[256];
  bool known[256];
};
ThemeColours themeColours{};

}  // namespace

void forgetThemeColours() {
  std::fill(std::begin(themeColours.known), std::end(themeColours.known), false);
}

GdkRGBA resolveColour(Colour c) {
  if (isSystemColour(c)) {
    int index = systemColourIndex(c);
    if (!themeColours.known[index]) {
      themeColours.colour[index] = systemColourNow(index);
      themeColours.known[index] = true;
    }
    return themeColours.colour[index];
  }
  auto bits = static_cast<std::uint32_t>(c);
  return {(bits & 0xFF) / 255.0, ((bits >> 8) & 0xFF) / 255.0, ((bits >> 16) & 0xFF) / 255.0, 1.0};
}

std::string cssColour(Colour c) {
  return cssColour(resolveColour(c));
}

std::string cssColour(GdkRGBA rgba) {
  auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  char text[32];
  std::snprintf(text, sizeof text, "rgb(%d,%d,%d)", byte(rgba.red), byte(rgba.green),
                byte(rgba.blue));
  return text;
}

double contrastRatio(GdkRGBA a, GdkRGBA b) {
  auto luminance = [](const GdkRGBA& c) {
    auto linear = [](double v) {
      v = std::clamp(v, 0.0, 1.0);
      return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
  };
  double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

GdkRGBA resolveBackground(Colour background, Colour text) {
  GdkRGBA colour = resolveColour(background);
  if (!isSystemColour(background) || systemColourIndex(background) != 24) return colour;
  // Decided per control, against the colour its text is drawn in (its font colour), not against
  // every colour it may show: the background must not change under the operator's eyes when the
  // echo turns red for a command that did not go out. Red cannot reach 4.5 : 1 on any background
  // that blue or navy read on (it does only on near-black); on #FFFFE1 it has 3.9 : 1, enough
  // for the echo's large bold digit.
  if (contrastRatio(colour, resolveColour(text)) >= kReadableContrast) return colour;
  return kWindowsInfoBackground;
}

int screenPixelsPerInch() {
  static const int ppi = [] {
    GdkScreen* screen = gdk_screen_get_default();
    double resolution = screen ? gdk_screen_get_resolution(screen) : -1;
    return resolution > 0 ? static_cast<int>(std::lround(resolution)) : 96;
  }();
  return ppi;
}

int characterHeight(int points) {
  return characterHeightAt(points, screenPixelsPerInch());
}

std::string cssFont(const TFontRec& rec) {
  std::string face = utf8(std::wstring_view(rec.name).substr(0, kFaceNameLength));
  std::string quoted;
  for (char ch : face) {
    if (ch == '"' || ch == '\\') quoted += '\\';
    quoted += ch;
  }
  // An absolute pixel size is what the font is asked for on Windows too: the character height,
  // internal leading excluded, which is the em size a Pango font is given.
  std::string css = "font-family: \"" + quoted + "\";";
  css += " font-size: " + std::to_string(characterHeight(rec.size)) + "px;";
  css += (rec.style & kBold) ? " font-weight: bold;" : " font-weight: normal;";
  css += (rec.style & kItalic) ? " font-style: italic;" : " font-style: normal;";
  if (rec.style & (kUnderline | kStrikeOut)) {
    css += " text-decoration-line:";
    if (rec.style & kUnderline) css += " underline";
    if (rec.style & kStrikeOut) css += " line-through";
    css += ";";
  }
  return css;
}

}  // namespace elements::gtk
