// The panel window and its controls on GTK, read back from the real widgets and the X server:
// the shared window cases (each control's box and text, the port list;
// tests/support/window_cases.h), and the window's place, size, title, icon and hints, each
// control's kind, font and colours, the frames, the label's auto-size, and that the layout holds
// while the panel runs.
#include "tests/gtk/gtk_panel.h"
#include "tests/support/window_cases.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/linux/window/icon_file.h"

bool operator==(const GdkRectangle& a, const GdkRectangle& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
void PrintTo(const GdkRectangle& r, std::ostream* os) {
  *os << "(" << r.x << "," << r.y << " " << r.width << "x" << r.height << ")";
}

namespace gtktest {
namespace {

Window xidOf(GtkWidget* toplevel) {
  return gdk_x11_window_get_xid(gtk_widget_get_window(toplevel));
}

// A window property as 32-bit items (longs, as Xlib hands them over).
std::vector<long> property(Window w, const char* name) {
  Display* dpy = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> out;
  if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, 1 << 20, False, AnyPropertyType,
                         &type, &format, &count, &after, &data) == Success &&
      data && format == 32) {
    const long* items = reinterpret_cast<const long*>(data);
    out.assign(items, items + count);
  }
  if (data) XFree(data);
  return out;
}

std::string textOf(GtkWidget* w) {
  if (GTK_IS_COMBO_BOX_TEXT(w)) {
    gchar* t = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(w));
    std::string s = t ? t : "";
    g_free(t);
    return s;
  }
  if (GTK_IS_ENTRY(w)) return gtk_entry_get_text(GTK_ENTRY(w));
  if (GTK_IS_BUTTON(w)) return gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(w))));
  if (GTK_IS_LABEL(w)) return gtk_label_get_text(GTK_LABEL(w));
  return "?";
}

// The widget that draws a control's text.
GtkWidget* textWidgetOf(GtkWidget* w) {
  if (GTK_IS_BUTTON(w)) return gtk_bin_get_child(GTK_BIN(w));
  if (GTK_IS_COMBO_BOX(w)) {
    GtkWidget* found = nullptr;
    gtk_container_forall(
        GTK_CONTAINER(w),
        [](GtkWidget* child, gpointer out) {
          // The closed box: a toggle button holding a box with the cell view.
          if (GTK_IS_TOGGLE_BUTTON(child)) *static_cast<GtkWidget**>(out) = child;
        },
        &found);
    return found ? found : w;
  }
  return w;
}

GdkRGBA styleColour(GtkWidget* w, const char* property) {
  GdkRGBA* c = nullptr;
  GtkStyleContext* ctx = gtk_widget_get_style_context(w);
  gtk_style_context_get(ctx, gtk_style_context_get_state(ctx), property, &c, nullptr);
  GdkRGBA out = c ? *c : GdkRGBA{-1, -1, -1, -1};
  if (c) gdk_rgba_free(c);
  return out;
}

std::string rgb(GdkRGBA c) {
  auto b = [](double v) { return std::to_string(static_cast<int>(std::lround(v * 255))); };
  return b(c.red) + "," + b(c.green) + "," + b(c.blue) + (c.alpha < 1 ? ",translucent" : "");
}

// The theme's colour of a style node, as a widget of that kind would be drawn.
GdkRGBA themed(const char* node, const char* cls, GType type, const char* what) {
  GtkWidgetPath* path = gtk_widget_path_new();
  gtk_widget_path_append_type(path, type);
  gtk_widget_path_iter_set_object_name(path, -1, node);
  if (cls) gtk_widget_path_iter_add_class(path, -1, cls);
  GtkStyleContext* ctx = gtk_style_context_new();
  gtk_style_context_set_path(ctx, path);
  gtk_style_context_set_screen(ctx, gdk_screen_get_default());
  GdkRGBA* c = nullptr;
  gtk_style_context_get(ctx, GTK_STATE_FLAG_NORMAL, what, &c, nullptr);
  GdkRGBA out = *c;
  gdk_rgba_free(c);
  g_object_unref(ctx);
  gtk_widget_path_unref(path);
  return out;
}

GdkRGBA over(GdkRGBA top, GdkRGBA below) {
  auto mix = [&](double a, double b) { return a * top.alpha + b * (1 - top.alpha); };
  return {mix(top.red, below.red), mix(top.green, below.green), mix(top.blue, below.blue), 1};
}

// The contrast of two colours as WCAG 2 defines it, from their relative luminance: 1 to 21.
double contrast(GdkRGBA a, GdkRGBA b) {
  auto luminance = [](GdkRGBA c) {
    auto linear = [](double v) {
      return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
  };
  double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What the X server shows in a box of the screen, pixel by pixel.
std::vector<GdkRGBA> screenPixels(GdkRectangle box) {
  std::vector<GdkRGBA> out;
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), box.x, box.y,
                                               box.width, box.height);
  if (!shot) return out;
  int n = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
  const guchar* data = gdk_pixbuf_read_pixels(shot);
  for (int y = 0; y < box.height; ++y) {
    for (int x = 0; x < box.width; ++x) {
      const guchar* p = data + y * stride + x * n;
      out.push_back({p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, 1.0});
    }
  }
  g_object_unref(shot);
  return out;
}

// A text as the screen shows it: the background (the colour most pixels have) and, of the pixels
// the text is drawn with, the one nearest the colour it is meant to have.
struct ShownText {
  GdkRGBA background{}, text{};
  double distance = 1e9;  // of `text` from the colour meant, 0 to 441 (in steps of 0 to 255)
};

ShownText shownText(const std::vector<GdkRGBA>& pixels, GdkRGBA meant) {
  ShownText shown;
  std::map<std::string, std::pair<int, GdkRGBA>> counts;
  for (const GdkRGBA& p : pixels) {
    auto& c = counts[rgb(p)];
    ++c.first;
    c.second = p;
    double d = 255 * std::sqrt(std::pow(p.red - meant.red, 2) + std::pow(p.green - meant.green, 2) +
                               std::pow(p.blue - meant.blue, 2));
    if (d < shown.distance) {
      shown.distance = d;
      shown.text = p;
    }
  }
  int most = 0;
  for (const auto& [name, c] : counts) {
    if (c.first > most) {
      most = c.first;
      shown.background = c.second;
    }
  }
  return shown;
}

using testsupport::ClientBox;
using testsupport::ControlPlace;
using testsupport::kPlaces;

class PanelWindow : public GtkPanelTest, public testsupport::WindowDriver {
 protected:
  ClientBox clientBoxOf(Ctl c) const override {
    GdkRectangle b = clientBox(c);
    return {b.x, b.y, b.width, b.height};
  }
  std::string controlText(Ctl c) const override { return textOf(widgetOf(c)); }
  std::vector<std::string> portEntries() const override {
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(widgetOf(Ctl::PortList)));
    std::vector<std::string> items;
    GtkTreeIter it;
    for (bool more = gtk_tree_model_get_iter_first(model, &it); more;
         more = gtk_tree_model_iter_next(model, &it)) {
      gchar* t = nullptr;
      gtk_tree_model_get(model, &it, 0, &t, -1);
      items.push_back(t);
      g_free(t);
    }
    return items;
  }
  int chosenEntry() const override {
    return gtk_combo_box_get_active(GTK_COMBO_BOX(widgetOf(Ctl::PortList)));
  }
  std::vector<std::string> deviceLog() const override { return device.log(); }

  std::map<std::string, GdkRectangle> layoutNow() const {
    std::map<std::string, GdkRectangle> boxes;
    for (Ctl c : kAllControls)
      boxes[nameOf(c)] = clientBox(c);
    GtkAllocation client;
    gtk_widget_get_allocation(gtk_bin_get_child(GTK_BIN(mainWindow())), &client);
    boxes["client"] = client;
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(mainWindow()), &x, &y);
    boxes["window"] = {x, y, gtk_widget_get_allocated_width(mainWindow()),
                       gtk_widget_get_allocated_height(mainWindow())};
    return boxes;
  }
};

// ---- the main window ----------------------------------------------------------------------

TEST_F(PanelWindow, MainWindowIsAtTheOriginWithTheClientAreaOfTheWindowsFrameAndItsTitle) {
  // No window manager here: the client area's corner is the window's outer corner.
  auto boxes = layoutNow();
  EXPECT_EQ(boxes["window"], (GdkRectangle{0, 0, 338, 677}));
  EXPECT_EQ(boxes["client"], (GdkRectangle{0, 0, 338, 677}));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(mainWindow())), "ПУЛЬТ УПРАВЛЕНИЯ ШАССИ");
  // The position is the program's, not the window manager's choice.
  std::vector<long> hints = property(xidOf(mainWindow()), "WM_NORMAL_HINTS");
  ASSERT_GE(hints.size(), 9u);
  EXPECT_TRUE(hints[0] & (USPosition | PPosition)) << "flags " << hints[0];
  EXPECT_EQ(hints[1], 0) << "x";
  EXPECT_EQ(hints[2], 0) << "y";
}

TEST_F(PanelWindow, MainWindowCannotBeResizedAndAsksForNoMinimiseOrMaximise) {
  EXPECT_FALSE(gtk_window_get_resizable(GTK_WINDOW(mainWindow())));
  Display* dpy = op.dpy();
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(dpy, xidOf(mainWindow()), &hints, &supplied));
  ASSERT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
  EXPECT_EQ(hints.min_width, 338);
  EXPECT_EQ(hints.max_width, 338);
  EXPECT_EQ(hints.min_height, 677);
  EXPECT_EQ(hints.max_height, 677);
  // The Motif hints a window manager reads: flags, functions, decorations.
  std::vector<long> motif = property(xidOf(mainWindow()), "_MOTIF_WM_HINTS");
  ASSERT_GE(motif.size(), 3u);
  constexpr long kFunctions = 1, kDecorations = 2;
  constexpr long kFuncResize = 2, kFuncMove = 4, kFuncMinimize = 8, kFuncMaximize = 16,
                 kFuncClose = 32;
  constexpr long kDecorBorder = 2, kDecorResizeH = 4, kDecorTitle = 8, kDecorMenu = 16,
                 kDecorMinimize = 32, kDecorMaximize = 64;
  EXPECT_EQ(motif[0] & (kFunctions | kDecorations), kFunctions | kDecorations);
  EXPECT_EQ(motif[1], kFuncMove | kFuncClose) << "functions";
  EXPECT_EQ(motif[1] & (kFuncResize | kFuncMinimize | kFuncMaximize), 0);
  EXPECT_EQ(motif[2], kDecorBorder | kDecorTitle | kDecorMenu) << "decorations";
  EXPECT_EQ(motif[2] & (kDecorResizeH | kDecorMinimize | kDecorMaximize), 0);
}

TEST_F(PanelWindow, MainWindowCarriesTheAsmaIconAt16And32Pixels) {
  std::ifstream file(PANEL_SOURCE_DIR "/core/panel/chassis.ico", std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  std::vector<elements::gtk::IconImage> images =
      elements::gtk::readIconFile(bytes.data(), bytes.size());
  ASSERT_EQ(images.size(), 2u);

  // _NET_WM_ICON: width, height, then ARGB pixels, for each image.
  std::vector<long> icon = property(xidOf(mainWindow()), "_NET_WM_ICON");
  std::map<int, std::vector<long>> byWidth;
  for (std::size_t i = 0; i + 2 <= icon.size();) {
    long w = icon[i], h = icon[i + 1];
    std::size_t n = static_cast<std::size_t>(w * h);
    ASSERT_LE(i + 2 + n, icon.size());
    byWidth[static_cast<int>(w)].assign(icon.begin() + static_cast<std::ptrdiff_t>(i + 2),
                                        icon.begin() + static_cast<std::ptrdiff_t>(i + 2 + n));
    EXPECT_EQ(w, h);
    i += 2 + n;
  }
  ASSERT_EQ(byWidth.size(), 2u);
  for (const auto& image : images) {
    ASSERT_TRUE(byWidth.count(image.width)) << image.width;
    const std::vector<long>& argb = byWidth[image.width];
    for (std::size_t p = 0; p < argb.size(); ++p) {
      const std::uint8_t* px = &image.rgba[p * 4];
      auto expected = static_cast<unsigned long>(px[3]) << 24 | px[0] << 16 | px[1] << 8 | px[2];
      ASSERT_EQ(static_cast<unsigned long>(argb[p]) & 0xFFFFFFFFul, expected)
          << image.width << " px " << p;
    }
  }
}

TEST(PanelBuilding, MainWindowStaysHiddenUntilTheStartStep) {
  FakeSerialDevice device;
  elements::runtime().reset();
  auto scheme = panel::TClassMainForm_20978D0::create(device);
  settle();
  EXPECT_FALSE(gtk_widget_get_visible(elements::gtk::widgetOf(*scheme->MainForm)));
  EXPECT_FALSE(elements::runtime().gateOpen());
  EXPECT_EQ(elements::runtime().startListSize(), 1u);
  elements::gtk::startStep();
  EXPECT_TRUE(gtk_widget_get_visible(elements::gtk::widgetOf(*scheme->MainForm)))
      << "shown by the start step";
  EXPECT_TRUE(elements::runtime().gateOpen());
  scheme.reset();
  settle();
  elements::runtime().closeGate();
}

// ---- the controls -------------------------------------------------------------------------

// Their boxes and texts are the shared window cases' (tests/support/window_cases.h).
TEST_F(PanelWindow, EachControlIsAWidgetOfItsKind) {
  for (Ctl c : kAllControls) {
    GtkWidget* w = widgetOf(c);
    SCOPED_TRACE(nameOf(c));
    switch (c) {
      case Ctl::PortList:
        EXPECT_TRUE(GTK_IS_COMBO_BOX_TEXT(w));
        break;
      case Ctl::CommandLabel:
        EXPECT_TRUE(GTK_IS_LABEL(w));
        break;
      case Ctl::CommandEcho:
        EXPECT_TRUE(GTK_IS_ENTRY(w));
        break;
      default:
        EXPECT_TRUE(GTK_IS_BUTTON(w));
    }
  }
}

TEST_F(PanelWindow, LabelTakesItsTextsSizePlusOneEachWayAndKeepsItsCorner) {
  GtkWidget* label = widgetOf(Ctl::CommandLabel);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(gtk_label_get_layout(GTK_LABEL(label)), &w, &h);
  ASSERT_GT(w, 0);
  EXPECT_EQ(clientBox(Ctl::CommandLabel), (GdkRectangle{65, 55, w + 1, h + 1}));
  EXPECT_NE(w + 1, 210) << "not the configured 210 x 15";
}

TEST_F(PanelWindow, EachControlShowsItsFontAtTheCharacterHeightOfItsSizeBold) {
  double ppi = gdk_screen_get_resolution(gdk_screen_get_default());
  if (ppi <= 0) ppi = 96;
  for (const ControlPlace& l : kPlaces) {
    SCOPED_TRACE(nameOf(l.control));
    GtkWidget* w = textWidgetOf(widgetOf(l.control));
    PangoFontDescription* font = nullptr;
    GtkStyleContext* ctx = gtk_widget_get_style_context(w);
    gtk_style_context_get(ctx, gtk_style_context_get_state(ctx), "font", &font, nullptr);
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(pango_font_description_get_family(font), l.face);
    // GTK keeps the size in points at the screen's resolution; on the screen it is pixels.
    double points = pango_font_description_get_size(font) / double(PANGO_SCALE);
    double resolution = pango_cairo_context_get_resolution(gtk_widget_get_pango_context(w));
    int expected = (l.points * static_cast<int>(std::lround(ppi)) + 36) / 72;
    EXPECT_NEAR(points * resolution / 72, expected, 0.01);
    EXPECT_EQ(pango_font_description_get_weight(font), PANGO_WEIGHT_BOLD);
    pango_font_description_free(font);
  }
  if (std::lround(ppi) == 96) {
    // At the usual 96 pixels per inch: 8 points are 11 pixels and 23 points 31.
    EXPECT_EQ(elements::gtk::characterHeight(8), 11);
    EXPECT_EQ(elements::gtk::characterHeight(23), 31);
  }
}

TEST_F(PanelWindow, EveryTextOnThePanelHasItsGlyphsInTheFaceItIsShownIn) {
  for (const ControlPlace& l : kPlaces) {
    if (!*l.text) continue;
    GtkWidget* w = textWidgetOf(widgetOf(l.control));
    PangoLayout* layout = gtk_widget_create_pango_layout(w, l.text);
    EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0) << nameOf(l.control);
    g_object_unref(layout);
  }
}

TEST_F(PanelWindow, ControlsShowTheirColours) {
  struct Row {
    Ctl control;
    std::string text, background;
  };
  const std::string navy = "0,0,128", blue = "0,0,255", lightGreen = "192,220,192";
  // Adwaita's tooltips are dark grey, which navy and blue do not read on: system colour 24 is
  // then the light yellow Windows gives it.
  const std::string infoBackground = "255,255,225";
  const Row rows[] = {
      {Ctl::PortList, navy, infoBackground},
      {Ctl::CommandEcho, blue, infoBackground},
      {Ctl::CommandLabel, navy, lightGreen},
  };
  for (const Row& r : rows) {
    GtkWidget* w = textWidgetOf(widgetOf(r.control));
    EXPECT_EQ(rgb(styleColour(w, "color")), r.text) << nameOf(r.control);
    EXPECT_EQ(rgb(styleColour(w, "background-color")), r.background) << nameOf(r.control);
  }
  EXPECT_EQ(rgb(styleColour(mainWindow(), "background-color")), lightGreen);
}

TEST_F(PanelWindow, ButtonsAreFlatInTheThemesButtonColours) {
  GdkRGBA face = over(themed("window", "background", GTK_TYPE_WINDOW, "background-color"),
                      GdkRGBA{1, 1, 1, 1});
  for (Ctl c : kButtons) {
    GtkWidget* w = widgetOf(c);
    GtkStyleContext* ctx = gtk_widget_get_style_context(w);
    int radius = -1;
    GtkBorder border{};
    gtk_style_context_get(ctx, GTK_STATE_FLAG_NORMAL, "border-radius", &radius, nullptr);
    gtk_style_context_get_border(ctx, GTK_STATE_FLAG_NORMAL, &border);
    EXPECT_EQ(radius, 0) << nameOf(c);
    EXPECT_EQ(border.top, 1) << nameOf(c);
    EXPECT_EQ(rgb(styleColour(w, "background-color")), rgb(face)) << nameOf(c);
    EXPECT_EQ(gtk_button_get_relief(GTK_BUTTON(w)), GTK_RELIEF_NORMAL) << "a visible face";
    EXPECT_FALSE(gtk_widget_get_can_default(w)) << "not the default button";
  }
}

TEST_F(PanelWindow, FramesOfEachKind) {
  auto borderOf = [](GtkWidget* w) {
    GtkBorder b{};
    GtkStyleContext* ctx = gtk_widget_get_style_context(w);
    gtk_style_context_get_border(ctx, GTK_STATE_FLAG_NORMAL, &b);
    return b;
  };
  // The echo: the sunken 3-D edge, two pixels.
  GtkWidget* echo = widgetOf(Ctl::CommandEcho);
  GtkBorderStyle style = GTK_BORDER_STYLE_NONE;
  gtk_style_context_get(gtk_widget_get_style_context(echo), GTK_STATE_FLAG_NORMAL, "border-style",
                        &style, nullptr);
  EXPECT_EQ(style, GTK_BORDER_STYLE_INSET);
  EXPECT_EQ(borderOf(echo).left, 2);
  // The label: none.
  EXPECT_EQ(borderOf(widgetOf(Ctl::CommandLabel)).left, 0);
}

// Its entries, the first chosen and nothing fired, are the shared window cases'.
TEST_F(PanelWindow, PortListCannotBeTypedInto) {
  EXPECT_FALSE(gtk_combo_box_get_has_entry(GTK_COMBO_BOX(widgetOf(Ctl::PortList))));
}

TEST_F(PanelWindow, EchoIsAnEmptyEditableSingleLineAndTheLabelIsNoTabStop) {
  GtkEntry* echo = GTK_ENTRY(widgetOf(Ctl::CommandEcho));
  EXPECT_STREQ(gtk_entry_get_text(echo), "");
  EXPECT_TRUE(gtk_editable_get_editable(GTK_EDITABLE(echo)));
  EXPECT_TRUE(gtk_entry_get_visibility(echo)) << "not a password field";
  EXPECT_EQ(gtk_entry_get_max_length(echo), 0) << "the platform's longest text";
  EXPECT_FALSE(gtk_widget_get_can_focus(widgetOf(Ctl::CommandLabel)));
  EXPECT_TRUE(gtk_label_get_single_line_mode(GTK_LABEL(widgetOf(Ctl::CommandLabel))));
}

TEST_F(PanelWindow, NoControlHasATooltip) {
  for (Ctl c : kAllControls)
    EXPECT_FALSE(gtk_widget_get_has_tooltip(widgetOf(c))) << nameOf(c);
}

// System colour 24 is the theme's tooltip background where a control's text reads on it (4.5 : 1
// at least), decided for each control against its own text colour; elsewhere it is the light
// yellow Windows gives it. It is looked up again when the theme changes.
TEST_F(PanelWindow, SystemColour24IsTheThemesTooltipBackgroundWhereTheTextReadsOnIt) {
  auto backgroundOf = [&](Ctl c) {
    return rgb(styleColour(textWidgetOf(widgetOf(c)), "background-color"));
  };
  const std::string before = backgroundOf(Ctl::CommandEcho);
  const std::string infoBackground = "255,255,225";
  struct Row {
    const char* tooltip;
    std::string list, echo;  // their backgrounds: navy text on the list, blue on the echo
  };
  const Row rows[] = {
      {"rgb(250, 240, 160)", "250,240,160", "250,240,160"},   // navy 14 to 1, blue 7.4
      {"rgb(150, 150, 150)", "150,150,150", infoBackground},  // navy 5.4 to 1, blue 2.9
      {"rgb(60, 0, 0)", infoBackground, infoBackground},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tooltip);
    // The theme's tooltips change colour; the panel's list and echo field follow.
    GtkCssProvider* theme = gtk_css_provider_new();
    std::string css = std::string("tooltip.background { background-color: ") + row.tooltip + "; }";
    gtk_css_provider_load_from_data(theme, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(theme),
                                              GTK_STYLE_PROVIDER_PRIORITY_USER);
    // GTK brings the widgets' styles up to date with its next frame.
    EXPECT_TRUE(settleUntil([&] { return backgroundOf(Ctl::PortList) == row.list; }))
        << backgroundOf(Ctl::PortList);
    EXPECT_TRUE(settleUntil([&] { return backgroundOf(Ctl::CommandEcho) == row.echo; }))
        << backgroundOf(Ctl::CommandEcho);
    gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(),
                                                 GTK_STYLE_PROVIDER(theme));
    g_object_unref(theme);
    EXPECT_TRUE(settleUntil([&] { return backgroundOf(Ctl::CommandEcho) == before; }));
  }
}

// What the operator sees in each theme: the text of the port list and of the echo field, taken
// from the screen's pixels, against the background around it. Navy and blue are body text (4.5 :
// 1). The echo's red, for a command that did not go out, cannot have that on a background blue
// reads on; its digit is large and bold (23 points), for which 3 : 1 is the level.
TEST_F(PanelWindow, TheListAndTheEchoReadInAdwaitaAdwaitaDarkAndHighContrast) {
  struct Theme {
    const char* name;
    const char* themeName;
    gboolean dark;  // Adwaita-dark is the dark variant of GTK's built-in Adwaita
  };
  const Theme themes[] = {
      {"Adwaita", "Adwaita", FALSE},
      {"Adwaita-dark", "Adwaita", TRUE},
      {"HighContrast", "HighContrast", FALSE},
  };
  const GdkRGBA navy{0, 0, 128 / 255.0, 1}, blue{0, 0, 1, 1}, red{1, 0, 0, 1};
  GtkSettings* settings = gtk_settings_get_default();
  gchar* oldTheme = nullptr;
  gboolean oldDark = FALSE;
  g_object_get(settings, "gtk-theme-name", &oldTheme, "gtk-application-prefer-dark-theme", &oldDark,
               nullptr);
  choosePort(3);
  // The part of a control where its text is, inside its edge.
  auto inside = [&](Ctl c) {
    GdkRectangle b = screenBox(c);
    return GdkRectangle{b.x + 3, b.y + 3, b.width - 6, b.height - 6};
  };
  std::string seenWindows;
  for (const Theme& theme : themes) {
    SCOPED_TRACE(theme.name);
    g_object_set(settings, "gtk-theme-name", theme.themeName, "gtk-application-prefer-dark-theme",
                 theme.dark, nullptr);
    settle();
    // The theme is the one asked for: each has a window background of its own.
    std::string window = rgb(
        over(themed("window", "background", GTK_TYPE_WINDOW, "background-color"), {1, 1, 1, 1}));
    EXPECT_EQ(seenWindows.find(window + ";"), std::string::npos) << window;
    seenWindows += window + ";";

    struct Sample {
      const char* what;
      Ctl control;
      GdkRGBA text;
      double needed;
      bool failing;  // the command does not go out: the echo shows it red
    };
    const Sample samples[] = {
        {"the list's navy", Ctl::PortList, navy, 4.5, false},
        {"the echo's blue", Ctl::CommandEcho, blue, 4.5, false},
        {"the echo's red", Ctl::CommandEcho, red, 3.0, true},
    };
    for (const Sample& sample : samples) {
      SCOPED_TRACE(sample.what);
      device.failWrite = sample.failing;
      pointAt(Ctl::ForwardButton);
      op.press(1);
      op.release(1);
      device.failWrite = false;
      op.moveTo(1000, 1000);
      // Drawn with GTK's next frame.
      ShownText shown;
      settleUntil([&] {
        shown = shownText(screenPixels(inside(sample.control)), sample.text);
        return shown.distance < 8;
      });
      EXPECT_LT(shown.distance, 8) << "the text in its colour: nearest " << rgb(shown.text);
      double ratio = contrast(shown.background, shown.text);
      EXPECT_GE(ratio, sample.needed)
          << rgb(shown.text) << " on " << rgb(shown.background) << ": " << ratio << " : 1";
      std::this_thread::sleep_for(std::chrono::milliseconds(450));  // no double click
    }
  }
  g_object_set(settings, "gtk-theme-name", oldTheme, "gtk-application-prefer-dark-theme", oldDark,
               nullptr);
  g_free(oldTheme);
  // The last stop did not go out: one that does, so that nothing is owed at the end.
  pointAt(Ctl::ForwardButton);
  op.press(1);
  op.release(1);
  EXPECT_EQ(writes().back(), "5\n");
}

TEST_F(PanelWindow, LayoutHoldsWhileThePanelRuns) {
  auto before = layoutNow();
  choosePort(5);
  pointAt(Ctl::ForwardButton);
  op.press(1);
  op.release(1);
  scheme->CommandEcho->takeFocus();
  op.key(XK_x);
  op.key(XK_Tab);
  settle();
  EXPECT_EQ(layoutNow(), before);
}

}  // namespace
}  // namespace gtktest

namespace testsupport {
INSTANTIATE_TYPED_TEST_SUITE_P(Gtk, WindowCases, gtktest::PanelWindow);
}  // namespace testsupport
