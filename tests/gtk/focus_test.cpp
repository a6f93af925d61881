// Keyboard focus navigation on the real GTK panel, driven by real keys through the X server.
//
// Every part of every control is watched from the moment the test starts: a handler on its key
// events records the keys that reached the control, which a key the navigation consumed never
// does (the navigation takes keys at the window, before GTK hands them to the focused control).
#include "tests/gtk/gtk_panel.h"

#include <gmock/gmock.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/focus_cases.h"

namespace gtktest {
namespace {

using testsupport::Key;
using testsupport::Mods;
using testsupport::Phase;

struct KeySeen {
  std::string control;
  bool down;
  guint keyval;
};

KeySym keySym(Key k) {
  switch (k) {
    case Key::Tab:
      return XK_Tab;
    case Key::Left:
      return XK_Left;
    case Key::Right:
      return XK_Right;
    case Key::Up:
      return XK_Up;
    case Key::Down:
      return XK_Down;
    case Key::PageUp:
      return XK_Page_Up;
    case Key::PageDown:
      return XK_Page_Down;
    case Key::Other:
      break;
  }
  return NoSymbol;
}

// Whether GDK's key value is `key`: with Shift held, Tab comes as ISO_Left_Tab.
bool isKey(guint keyval, Key key) {
  if (key == Key::Tab) return keyval == GDK_KEY_Tab || keyval == GDK_KEY_ISO_Left_Tab;
  return keyval == keySym(key);
}

// The panel, driven by XTest keys for the shared focus cases.
class FocusNavigationTest : public GtkPanelTest, public testsupport::FocusDriver {
 protected:
  void SetUp() override {
    GtkPanelTest::SetUp();
    for (Ctl c : kAllControls)
      watch(widgetOf(c), nameOf(c));
  }

  struct Watch {
    FocusNavigationTest* test;
    std::string name;
  };

  void watch(GtkWidget* w, const std::string& name) {
    watches_.push_back(std::make_unique<Watch>(Watch{this, name}));
    Watch* data = watches_.back().get();
    auto record = +[](GtkWidget*, GdkEventKey* e, gpointer d) -> gboolean {
      auto* watch = static_cast<Watch*>(d);
      watch->test->seen.push_back({watch->name, e->type == GDK_KEY_PRESS, e->keyval});
      return FALSE;
    };
    g_signal_connect(w, "key-press-event", G_CALLBACK(record), data);
    g_signal_connect(w, "key-release-event", G_CALLBACK(record), data);
    if (GTK_IS_CONTAINER(w)) {
      struct Walk {
        FocusNavigationTest* test;
        std::string name;
      } walk{this, name};
      gtk_container_forall(
          GTK_CONTAINER(w),
          [](GtkWidget* child, gpointer d) {
            auto* on = static_cast<Walk*>(d);
            on->test->watch(child, on->name);
          },
          &walk);
    }
  }

  void press(Key key, Mods m = {}) override {
    std::vector<KeySym> mods;
    if (m.shift) mods.push_back(XK_Shift_L);
    if (m.ctrl) mods.push_back(XK_Control_L);
    if (m.alt) mods.push_back(XK_Alt_L);
    op.key(keySym(key), mods);
  }
  void keyDown(Key key) override { op.keyDown(keySym(key)); }
  void keyUp(Key key) override { op.keyUp(keySym(key)); }

  void focus(Ctl c) override {
    elementOf(*scheme, c)->takeFocus();
    settle();
    ASSERT_EQ(focused(), nameOf(c));
    seen.clear();
  }
  std::string focused() const override { return GtkPanelTest::focused(); }
  bool active() const override { return gtk_window_has_toplevel_focus(GTK_WINDOW(mainWindow())); }

  bool anyControlSaw(Key key) const override {
    for (const KeySeen& k : seen) {
      if (isKey(k.keyval, key)) return true;
    }
    return false;
  }
  bool sawAt(Ctl c, Phase phase, Key key) const override {
    for (const KeySeen& k : seen) {
      if (k.control == nameOf(c) && k.down == (phase == Phase::Down) && isKey(k.keyval, key))
        return true;
    }
    return false;
  }

  int selection() const override {
    return gtk_combo_box_get_active(GTK_COMBO_BOX(widgetOf(Ctl::PortList)));
  }
  void choosePort(int index) override { GtkPanelTest::choosePort(index); }
  // GTK's list pages by its entries without ever having been opened.
  void readyThePortListPage() override {}

  std::string echo() const override { return echoText(); }
  void setEcho(const std::string& text) override {
    gtk_entry_set_text(GTK_ENTRY(widgetOf(Ctl::CommandEcho)), text.c_str());
  }
  int caret() const override {
    return gtk_editable_get_position(GTK_EDITABLE(widgetOf(Ctl::CommandEcho)));
  }
  void setCaret(int position) override {
    gtk_editable_set_position(GTK_EDITABLE(widgetOf(Ctl::CommandEcho)), position);
  }

  // Another X client's window takes the keyboard focus, then the panel is given it back.
  void leaveAndComeBack(const std::function<void()>& whileAway = [] {}) override {
    awayAndBack(false, whileAway);
  }
  // While away, the window's own focus is put on the window itself, as when the window (and no
  // control of it) is what gets the focus on return.
  void focusTheWindowItself() override {
    awayAndBack(true, [] {});
  }

  serial::FakeSerialDevice& fake() override { return device; }

  void awayAndBack(bool focusTheWindowItself, const std::function<void()>& whileAway) {
    {
      OtherClientWindow other(mainWindow(), 600, 600);
      if (focusTheWindowItself) gtk_window_set_focus(GTK_WINDOW(mainWindow()), nullptr);
      whileAway();
      giveFocus();
    }
    settle();
  }

  std::vector<KeySeen> seen;

 private:
  std::vector<std::unique_ptr<Watch>> watches_;
};

}  // namespace
}  // namespace gtktest

namespace testsupport {
INSTANTIATE_TYPED_TEST_SUITE_P(Gtk, FocusCases, gtktest::FocusNavigationTest);
}  // namespace testsupport
