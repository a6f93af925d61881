// The GTK window port on its own: text conversions, the .ico reader, a control's cursor, how the
// echo field draws a command and changes its colour, the port list's arrow. (The echo's colours
// and tooltip as the operator meets them are the shared network cases', network_test.)
#include "tests/gtk/gtk_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/window/controls.h"
#include "platform/linux/window/icon_file.h"
#include "platform/linux/window/text.h"

namespace gtktest {
namespace {

using elements::gtk::IconImage;
using elements::gtk::readIconFile;

TEST(KitText, Windows1251RoundTripsEveryByteThroughUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b)
    all += static_cast<char>(b);
  std::string utf8 = elements::gtk::utf8From1251(all);
  // Valid UTF-8 (GLib's check stops at the zero byte, which stays a zero byte).
  EXPECT_EQ(utf8[0], '\0');
  EXPECT_TRUE(g_utf8_validate(utf8.data() + 1, static_cast<gssize>(utf8.size() - 1), nullptr));
  EXPECT_EQ(elements::gtk::cp1251FromUtf8(utf8), all);
  // The panel's own letters.
  EXPECT_EQ(elements::gtk::utf8From1251("\xC2\xCF\xC5\xD0\xA8\xC4"), "ВПЕРЁД");
  EXPECT_EQ(elements::gtk::utf8(L"СИМВОЛ ПЕРЕДАЧИ КОМАНДЫ"), "СИМВОЛ ПЕРЕДАЧИ КОМАНДЫ");
  // What the code page lacks, and broken UTF-8, become '?' one character at a time.
  EXPECT_EQ(elements::gtk::cp1251FromUtf8("a\xE6\x97\xA5z"), "a?z");
  EXPECT_EQ(elements::gtk::cp1251FromUtf8("a\xC3"), "a?");
  EXPECT_EQ(elements::gtk::cp1251FromUtf8("\xFF\xFE"), "??");
}

// A 2 x 2 icon of 24 bits per pixel: rows bottom first, each padded to 4 bytes, then the AND
// mask (a set bit: transparent), rows of 4 bytes.
std::vector<std::uint8_t> tinyIcon() {
  std::vector<std::uint8_t> d = {0, 0, 1, 0, 1,  0,          // directory: one icon
                                 2, 2, 0, 0, 1,  0, 24, 0,   // 2 x 2, planes 1, 24 bits
                                 0, 0, 0, 0, 22, 0, 0,  0};  // size (filled below), offset 22
  std::vector<std::uint8_t> dib = {40, 0, 0,  0, 2, 0, 0, 0, 4, 0, 0, 0,  // header, 2 x (2 + 2)
                                   1,  0, 24, 0, 0, 0, 0, 0,              // planes, bits, BI_RGB
                                   0,  0, 0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Bottom row: blue, green. Top row: red, white. (BGR order.)
  const std::uint8_t rows[] = {255, 0, 0,   0,   255, 0,   0, 0,  // bottom, padded to 8
                               0,   0, 255, 255, 255, 255, 0, 0};
  dib.insert(dib.end(), std::begin(rows), std::end(rows));
  // Mask: bottom row all opaque; top row, right pixel transparent.
  const std::uint8_t mask[] = {0x00, 0, 0, 0, 0x40, 0, 0, 0};
  dib.insert(dib.end(), std::begin(mask), std::end(mask));
  d[14] = static_cast<std::uint8_t>(dib.size());
  d.insert(d.end(), dib.begin(), dib.end());
  return d;
}

TEST(KitIcon, ReadsPixelsTopRowFirstWithTheMaskAsTransparency) {
  std::vector<std::uint8_t> data = tinyIcon();
  std::vector<IconImage> images = readIconFile(data.data(), data.size());
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].width, 2);
  EXPECT_EQ(images[0].height, 2);
  const std::vector<std::uint8_t> expected = {255, 0, 0,   255, 255, 255, 255, 0,  // red, clear
                                              0,   0, 255, 255, 0,   255, 0,   255};
  EXPECT_EQ(images[0].rgba, expected);
}

TEST(KitIcon, ClaimsBeyondTheDataAreNeverRead) {
  std::vector<std::uint8_t> data = tinyIcon();
  // Cut anywhere, the reader returns what it can check is there, and nothing past the end.
  for (std::size_t n = 0; n < data.size(); ++n) {
    std::vector<std::uint8_t> cut(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_TRUE(readIconFile(cut.data(), cut.size()).empty()) << n;
  }
  std::vector<std::uint8_t> huge = data;
  huge[14] = 0xFF;  // a size larger than the file
  EXPECT_TRUE(readIconFile(huge.data(), huge.size()).empty());
  std::vector<std::uint8_t> wide = data;
  wide[22 + 4] = 0xFF;  // a width the data cannot hold
  wide[22 + 5] = 0x7F;
  EXPECT_TRUE(readIconFile(wide.data(), wide.size()).empty());
  EXPECT_TRUE(readIconFile(nullptr, 0).empty());
}

// A kit test's own form, 300 x 200, on a fresh runtime; the form gone and the runtime reset
// again after the test.
class KitForm : public ::testing::Test {
 protected:
  KitForm() {
    form.width = 300;
    form.height = 200;
    form.init();
  }
  void show() {
    gtk_widget_show(elements::gtk::widgetOf(form));
    settle();
  }
  // A control's box on the form, as the scheme gives it.
  static void place(elements::THIWin& control, int left, int top, int width, int height) {
    control.left = left;
    control.top = top;
    control.width = width;
    control.height = height;
  }

 private:
  // Made before the form and gone after it.
  struct FreshRuntime {
    FreshRuntime() { elements::runtime().reset(); }
    ~FreshRuntime() {
      settle();
      elements::runtime().reset();
    }
  } runtime_;

 protected:
  elements::THIMainForm form;
};

// A cursor setting changes the cursor over that control only.
TEST_F(KitForm, ACursorSettingBelongsToItsControlAlone) {
  elements::THIButton hand(form), plain(form);
  place(hand, 10, 10, 60, 30);
  hand.cursor = 32649;  // the hand
  hand.caption = L"hand";
  hand.init();
  place(plain, 100, 10, 60, 30);
  plain.caption = L"plain";
  plain.init();
  show();
  auto cursorOver = [](GtkWidget* w) -> std::string {
    GdkCursor* c = gdk_window_get_cursor(gtk_widget_get_window(w));
    if (!c) return "inherited";
    // Named cursors carry their name on the X side only: compare with a fresh one.
    GdkCursor* pointer = gdk_cursor_new_from_name(gtk_widget_get_display(w), "pointer");
    std::string out =
        gdk_cursor_get_cursor_type(c) == gdk_cursor_get_cursor_type(pointer) ? "pointer" : "other";
    g_object_unref(pointer);
    return out;
  };
  using elements::gtk::Widget;
  using elements::gtk::widgetOf;
  EXPECT_NE(Widget::of(hand)->placed(), widgetOf(hand));
  EXPECT_TRUE(gtk_widget_get_has_window(Widget::of(hand)->placed()))
      << "the hand button sits in a box with a window";
  EXPECT_EQ(cursorOver(Widget::of(hand)->placed()), "pointer");
  EXPECT_FALSE(gtk_widget_get_has_window(Widget::of(plain)->placed())) << "no window of its own";
  EXPECT_EQ(cursorOver(widgetOf(plain)), "inherited") << "the window's own, not the hand";
  EXPECT_EQ(cursorOver(widgetOf(form)), "inherited");
  // Its box is still the control's box.
  GtkAllocation a;
  gtk_widget_get_allocation(elements::gtk::widgetOf(hand), &a);
  EXPECT_EQ(a.width, 60);
  EXPECT_EQ(a.height, 30);
}

// GTK makes every entry in a font the screen gives entries (that of the first control made with
// one, which spares a start loading the theme's default font); each control with an entry, edit
// control or list one can type in, still shows its own: the face, size and weight it was given,
// whatever that first one was.
TEST_F(KitForm, EachControlWithAnEntryShowsItsOwnFontNotTheOneEntriesAreMadeIn) {
  elements::THIComboBox typed(form);
  place(typed, 150, 10, 120, 24);
  typed.editable = true;
  typed.font = {L"DejaVu Sans Mono", 12, elements::kBold, 0, 1};
  typed.init();
  elements::THIEdit plain(form), bold(form);
  place(plain, 10, 10, 120, 24);
  plain.font = {L"DejaVu Serif", 9, 0, 0, 1};
  place(bold, 10, 60, 200, 40);
  bold.font = {L"Liberation Mono", 20, elements::kBold, 0, 1};
  plain.init();
  bold.init();
  show();
  struct Shown {
    std::string face;
    int pixels;
    bool bold;
  };
  auto shown = [](GtkWidget* w) {
    GtkStyleContext* ctx = gtk_widget_get_style_context(w);
    PangoFontDescription* font = nullptr;
    gtk_style_context_get(ctx, gtk_style_context_get_state(ctx), "font", &font, nullptr);
    double points = pango_font_description_get_size(font) / double(PANGO_SCALE);
    double resolution = pango_cairo_context_get_resolution(gtk_widget_get_pango_context(w));
    Shown s{pango_font_description_get_family(font),
            static_cast<int>(std::lround(points * resolution / 72)),
            pango_font_description_get_weight(font) == PANGO_WEIGHT_BOLD};
    pango_font_description_free(font);
    return s;
  };
  using elements::gtk::characterHeight;
  using elements::gtk::widgetOf;
  Shown p = shown(widgetOf(plain)), b = shown(widgetOf(bold));
  Shown t = shown(gtk_bin_get_child(GTK_BIN(widgetOf(typed))));
  EXPECT_EQ(t.face, "DejaVu Sans Mono");
  EXPECT_EQ(t.pixels, characterHeight(12));
  EXPECT_TRUE(t.bold);
  EXPECT_EQ(p.face, "DejaVu Serif");
  EXPECT_EQ(p.pixels, characterHeight(9));
  EXPECT_FALSE(p.bold);
  EXPECT_EQ(b.face, "Liberation Mono");
  EXPECT_EQ(b.pixels, characterHeight(20));
  EXPECT_TRUE(b.bold);
}

class EchoColours : public GtkPanelTest {
 protected:
  std::string echoColour() {
    // The colour is up to date once GTK has drawn the next frame.
    settle();
    GtkStyleContext* ctx = gtk_widget_get_style_context(widgetOf(Ctl::CommandEcho));
    GdkRGBA c;
    gtk_style_context_get_color(ctx, gtk_style_context_get_state(ctx), &c);
    auto b = [](double v) { return std::to_string(static_cast<int>(v * 255 + 0.5)); };
    return b(c.red) + "," + b(c.green) + "," + b(c.blue);
  }
  void click(Ctl c) {
    pointAt(c);
    op.press(1);
  }
};

// The echo field is 30 pixels wide; a command's line feed must not push its digit out of it.
TEST_F(EchoColours, TheCommandsDigitIsDrawnInTheNarrowField) {
  choosePort(3);
  auto bluePixels = [&] {
    settle();
    GtkWidget* echo = widgetOf(Ctl::CommandEcho);
    int w = gtk_widget_get_allocated_width(echo), h = gtk_widget_get_allocated_height(echo);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(echo, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    int count = 0;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        std::uint32_t px = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
        int r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
        count += b > 200 && r < 60 && g < 60;
      }
    }
    cairo_surface_destroy(surface);
    return count;
  };
  EXPECT_LT(bluePixels(), 5) << "empty at start";
  // A digit of a 31-pixel bold face covers well over a hundred pixels; a sliver of one, a few.
  // GTK lays the new text out with its next frame: the digit shows by then.
  int shown = 0;
  auto digitShows = [&](int enough) {
    return settleUntil([&] { return (shown = bluePixels()) > enough; });
  };
  click(Ctl::ForwardButton);
  ASSERT_EQ(echoText(), "1\n");
  EXPECT_TRUE(digitShows(60)) << shown << " blue pixels for 1";
  op.release(1);
  ASSERT_EQ(echoText(), "5\n");
  EXPECT_TRUE(digitShows(100)) << shown << " blue pixels for 5";
}

// A command whose colour is the one shown already updates the echo as a label's text is updated:
// its text attributes stay as they were, and the window, which cannot be resized, is asked for no
// new size (GTK would wait on the X server's replies for it at every command).
TEST_F(EchoColours, AnUnchangedColourKeepsTheAttributesAndAsksTheWindowForNoNewSize) {
  choosePort(3);
  click(Ctl::ForwardButton);
  op.release(1);
  ASSERT_EQ(echoColour(), "0,0,255");
  GtkWidget* echo = widgetOf(Ctl::CommandEcho);
  GtkWidget* window = gtk_widget_get_toplevel(echo);
  ASSERT_FALSE(gtk_window_get_resizable(GTK_WINDOW(window)));
  PangoAttrList* attributes = gtk_entry_get_attributes(GTK_ENTRY(echo));
  int resizes = 0;
  gulong watch =
      g_signal_connect_swapped(window, "check-resize", G_CALLBACK(+[](int* n) { ++*n; }), &resizes);
  for (Ctl c : {Ctl::BackButton, Ctl::RightButton}) {
    click(c);
    op.release(1);
    EXPECT_EQ(echoText(), "5\n");
    EXPECT_EQ(echoColour(), "0,0,255");
  }
  g_signal_handler_disconnect(window, watch);
  EXPECT_EQ(gtk_entry_get_attributes(GTK_ENTRY(echo)), attributes) << "the attributes were reset";
  EXPECT_EQ(resizes, 0);
}

// The port list's arrow is drawn by the kit, not loaded as the theme's SVG icon, and looks as GTK
// draws that icon there, in the default theme and in the high-contrast one.
class PortListArrow : public GtkPanelTest {
 protected:
  void TearDown() override {
    g_object_set(gtk_settings_get_default(), "gtk-theme-name", "Adwaita", nullptr);
    GtkPanelTest::TearDown();
  }

  static GtkWidget* arrowOf(GtkWidget* widget) {
    const char* name = gtk_widget_path_iter_get_object_name(
        gtk_style_context_get_path(gtk_widget_get_style_context(widget)), -1);
    if (name && std::string(name) == "arrow") return widget;
    GtkWidget* found = nullptr;
    if (GTK_IS_CONTAINER(widget)) {
      gtk_container_forall(
          GTK_CONTAINER(widget),
          [](GtkWidget* child, gpointer out) {
            auto* f = static_cast<GtkWidget**>(out);
            if (!*f) *f = arrowOf(child);
          },
          &found);
    }
    return found;
  }

  // The list as drawn, one 0xRRGGBB value per pixel; `iconSource`, when given, replaces the
  // arrow's icon as a user's style would, and `kitsDrawing` false leaves out what the kit draws.
  std::vector<std::uint32_t> drawList(const char* iconSource, bool kitsDrawing) {
    GtkWidget* list = widgetOf(Ctl::PortList);
    GtkWidget* arrow = arrowOf(list);
    EXPECT_NE(arrow, nullptr);
    GtkCssProvider* user = gtk_css_provider_new();
    if (iconSource) {
      std::string css = std::string("arrow { -gtk-icon-source: ") + iconSource + "; }";
      gtk_css_provider_load_from_data(user, css.c_str(), -1, nullptr);
      gtk_style_context_add_provider(gtk_widget_get_style_context(arrow), GTK_STYLE_PROVIDER(user),
                                     GTK_STYLE_PROVIDER_PRIORITY_USER);
    }
    // The kit's drawing is the one handler of the arrow's draw signal.
    gulong kits =
        g_signal_handler_find(arrow, G_SIGNAL_MATCH_ID, g_signal_lookup("draw", GTK_TYPE_WIDGET), 0,
                              nullptr, nullptr, nullptr);
    if (!kitsDrawing && kits) g_signal_handler_block(arrow, kits);
    settle();
    int w = gtk_widget_get_allocated_width(list), h = gtk_widget_get_allocated_height(list);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(list, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    std::vector<std::uint32_t> pixels;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x)
        pixels.push_back(*reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) &
                         0xFFFFFF);
    }
    cairo_surface_destroy(surface);
    if (!kitsDrawing && kits) g_signal_handler_unblock(arrow, kits);
    if (iconSource)
      gtk_style_context_remove_provider(gtk_widget_get_style_context(arrow),
                                        GTK_STYLE_PROVIDER(user));
    g_object_unref(user);
    settle();
    return pixels;
  }

  // How many pixels differ by more than `tolerance` in a colour channel.
  static int differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
                       int tolerance) {
    if (a.size() != b.size()) return -1;
    int count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      int most = 0;
      for (int shift : {0, 8, 16}) {
        int d = static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF);
        most = std::max(most, std::abs(d));
      }
      count += most > tolerance;
    }
    return count;
  }
};

TEST_F(PortListArrow, DrawnByTheKitAsTheThemesIconWouldBe) {
  for (const char* theme : {"Adwaita", "HighContrast"}) {
    SCOPED_TRACE(theme);
    g_object_set(gtk_settings_get_default(), "gtk-theme-name", theme, nullptr);
    std::vector<std::uint32_t> kits = drawList(nullptr, true);
    std::vector<std::uint32_t> none = drawList("none", false);
    EXPECT_EQ(differing(drawList(nullptr, false), none, 0), 0)
        << "without the kit's drawing the list has no arrow: the theme's icon is not loaded";
    std::vector<std::uint32_t> themes = drawList("-gtk-icontheme('pan-down-symbolic')", false);
    ASSERT_GT(differing(themes, none, 64), 0) << "the theme's arrow shows";
    // Antialiasing may differ a little along the edges; the arrow is the same.
    EXPECT_EQ(differing(kits, themes, 32), 0);
  }
}

}  // namespace
}  // namespace gtktest
