// A running panel scheme on GTK in the test's own process: real widgets on a real X display (a
// fresh Xvfb per test program, `python3 -m panelwine on-display`), real input through the X
// server's XTest extension — so a press takes the road a real one takes, implicit grab included —
// and a recording serial device.
#pragma once

// GoogleTest before Xlib, whose macros (None, Bool, ...) would break it.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/values/event.h"
#include "platform/linux/window/app.h"
#include "platform/linux/window/text.h"
#include "core/panel/scheme.h"
#include "tests/gtk/settle.h"
#include "tests/support/controls.h"
#include "tests/support/echo_watching_device.h"
#include "tests/support/fake_serial.h"

namespace gtktest {

using serial::FakeSerialDevice;
using testsupport::EchoWatchingDevice;

using testsupport::Ctl;
using testsupport::kAllControls;
using testsupport::kButtons;
using testsupport::kFocusable;
using testsupport::nameOf;
using testsupport::pressCommand;

inline elements::THIWin* elementOf(const panel::TClassMainForm_20978D0& s, Ctl c) {
  return testsupport::controlOf<elements::THIWin>(s, c);
}

// Real input through the X server.
class Operator {
 public:
  Display* dpy() const { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

  void moveTo(int x, int y) {
    XTestFakeMotionEvent(dpy(), 0, x, y, CurrentTime);
    settle();
  }
  // X button numbers: 1 left, 2 middle, 3 right, 4 and 5 the wheel, 8 and 9 back and forward.
  void press(unsigned button) {
    XTestFakeButtonEvent(dpy(), button, True, CurrentTime);
    settle();
  }
  void release(unsigned button) {
    XTestFakeButtonEvent(dpy(), button, False, CurrentTime);
    settle();
  }
  void keyDown(KeySym sym) {
    XTestFakeKeyEvent(dpy(), XKeysymToKeycode(dpy(), sym), True, CurrentTime);
    settle();
  }
  void keyUp(KeySym sym) {
    XTestFakeKeyEvent(dpy(), XKeysymToKeycode(dpy(), sym), False, CurrentTime);
    settle();
  }
  // One stroke of `sym` with the modifiers held around it.
  void key(KeySym sym, std::vector<KeySym> mods = {}) {
    for (KeySym m : mods)
      keyDown(m);
    keyDown(sym);
    keyUp(sym);
    for (auto it = mods.rbegin(); it != mods.rend(); ++it)
      keyUp(*it);
  }
};

// A window of another X client, at (x, y), that takes the keyboard focus from `panel`'s window
// as the program that takes it over would; it goes when this goes.
class OtherClientWindow {
 public:
  OtherClientWindow(GtkWidget* panel, int x, int y) : display_(XOpenDisplay(nullptr)) {
    EXPECT_NE(display_, nullptr) << "a second connection to the display";
    if (!display_) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y, 50, 50, 0, 0, 0);
    XMapWindow(display_, window_);
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSync(display_, False);
    EXPECT_TRUE(settleUntil([&] { return !gtk_window_has_toplevel_focus(GTK_WINDOW(panel)); }))
        << "the panel lost the focus to the other window";
  }
  ~OtherClientWindow() {
    if (!display_) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  OtherClientWindow(const OtherClientWindow&) = delete;
  OtherClientWindow& operator=(const OtherClientWindow&) = delete;

 private:
  Display* display_;
  Window window_ = 0;
};

class GtkPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    build();
    start();
  }

  void TearDown() override {
    // Nothing held over into the next test: every button and modifier up.
    for (unsigned b : {1u, 2u, 3u})
      XTestFakeButtonEvent(op.dpy(), b, False, CurrentTime);
    scheme.reset();
    settle();
    resetRuntime();
  }

  static void resetRuntime() {
    elements::runtime().reset();
    while (elements::gtk::drainMessages() == false) {
    }
  }

  // Building, as program main does it: the gate is closed and nothing is shown yet.
  void build() {
    resetRuntime();
    scheme = panel::TClassMainForm_20978D0::create(device);
    // Read while the scheme lives: a stop written as it is destroyed finds no field.
    device.echo = [this] {
      return scheme ? elements::gtk::cp1251FromUtf8(echoText()) : std::string();
    };
  }

  // The start step, then until the window is on the screen with the keyboard focus.
  void start() {
    elements::gtk::startStep();
    ASSERT_TRUE(settleUntil([&] {
      GdkWindow* w = gtk_widget_get_window(mainWindow());
      return w && gdk_window_is_viewable(w);
    })) << "the main window was never shown";
    giveFocus();
  }

  // The keyboard focus to the main window, as a window manager gives it (there is none here,
  // and the X server ignores a program's own request timed before another program's).
  void giveFocus() {
    XSetInputFocus(op.dpy(), gdk_x11_window_get_xid(gtk_widget_get_window(mainWindow())),
                   RevertToParent, CurrentTime);
    ASSERT_TRUE(settleUntil([&] {
      return gtk_window_has_toplevel_focus(GTK_WINDOW(mainWindow()));
    })) << "the main window never got the keyboard focus";
  }

  GtkWidget* mainWindow() const { return elements::gtk::widgetOf(*scheme->MainForm); }
  GtkWidget* widgetOf(Ctl c) const { return elements::gtk::widgetOf(*elementOf(*scheme, c)); }

  // A control's box on the screen.
  GdkRectangle screenBox(Ctl c) const {
    GtkWidget* w = widgetOf(c);
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(w, mainWindow(), 0, 0, &x, &y);
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(mainWindow()), &ox, &oy);
    return {ox + x, oy + y, a.width, a.height};
  }
  // A control's box in the client area.
  GdkRectangle clientBox(Ctl c) const {
    GtkWidget* w = widgetOf(c);
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(w, mainWindow(), 0, 0, &x, &y);
    return {x, y, a.width, a.height};
  }
  void pointAt(Ctl c, int dx = 10, int dy = 10) {
    GdkRectangle b = screenBox(c);
    op.moveTo(b.x + dx, b.y + dy);
  }

  // The operator picks an entry of the port list as a selection in the list itself.
  void choosePort(int index) {
    gtk_combo_box_set_active(GTK_COMBO_BOX(widgetOf(Ctl::PortList)), index);
    settle();
  }

  std::vector<std::string> writes() const { return device.writes(); }
  std::vector<std::int32_t> opens() const { return device.opens(); }
  std::string echoText() const { return gtk_entry_get_text(GTK_ENTRY(widgetOf(Ctl::CommandEcho))); }

  // The control that has the focus, by name; "none" or "other" when it is not a control.
  std::string focused() const {
    GtkWidget* f = gtk_window_get_focus(GTK_WINDOW(mainWindow()));
    if (!f) return "none";
    elements::THIWin* e = elements::gtk::Widget::fromWidget(f);
    for (Ctl c : kAllControls) {
      if (elementOf(*scheme, c) == e) return nameOf(c);
    }
    return "other";
  }

  Operator op;
  EchoWatchingDevice device;
  std::unique_ptr<panel::TClassMainForm_20978D0> scheme;
};

}  // namespace gtktest
