// Keyboard focus navigation on the real GTK panel, driven by real keys through the X server.
//
// Every part of every control is watched from the moment the test starts: a handler on its key
// events records the keys that reached the control, which a key the navigation consumed never
// does (the navigation takes keys at the window, before GTK hands them to the focused control).
#include "tests/gtk/gtk_panel.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace gtktest {
namespace {

struct KeySeen {
  std::string control;
  bool down;
  guint keyval;
};

struct Mods {
  bool shift = false, ctrl = false, alt = false;
};

const char* keyName(KeySym k) {
  switch (k) {
    case XK_Tab:
      return "Tab";
    case XK_Left:
      return "Left";
    case XK_Right:
      return "Right";
    case XK_Up:
      return "Up";
    case XK_Down:
      return "Down";
    case XK_Page_Up:
      return "PageUp";
    case XK_Page_Down:
      return "PageDown";
    default:
      return "?";
  }
}

constexpr KeySym kNavigationKeys[] = {XK_Tab,  XK_Left,    XK_Right,    XK_Up,
                                      XK_Down, XK_Page_Up, XK_Page_Down};

class FocusNavigationTest : public GtkPanelTest {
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

  void press(KeySym key, Mods m = {}) {
    std::vector<KeySym> mods;
    if (m.shift) mods.push_back(XK_Shift_L);
    if (m.ctrl) mods.push_back(XK_Control_L);
    if (m.alt) mods.push_back(XK_Alt_L);
    op.key(key, mods);
  }

  void focus(Ctl c) {
    elementOf(*scheme, c)->takeFocus();
    settle();
    ASSERT_EQ(focused(), nameOf(c));
    seen.clear();
  }

  // Whether the key reached any control: its press, its release, or (for Tab) either.
  bool anyControlSaw(KeySym key) const {
    for (const KeySeen& k : seen) {
      bool tab = key == XK_Tab && (k.keyval == GDK_KEY_Tab || k.keyval == GDK_KEY_ISO_Left_Tab);
      if (tab || k.keyval == key) return true;
    }
    return false;
  }
  bool sawAt(Ctl c, bool down, guint keyval) const {
    for (const KeySeen& k : seen) {
      if (k.control == nameOf(c) && k.down == down && k.keyval == keyval) return true;
    }
    return false;
  }

  int selection() const { return gtk_combo_box_get_active(GTK_COMBO_BOX(widgetOf(Ctl::PortList))); }
  int caret() const { return gtk_editable_get_position(GTK_EDITABLE(widgetOf(Ctl::CommandEcho))); }
  void setEcho(const char* text) {
    gtk_entry_set_text(GTK_ENTRY(widgetOf(Ctl::CommandEcho)), text);
  }

  // Another X client's window takes the keyboard focus, then the panel is given it back.
  void deactivateAndComeBack(bool focusTheWindowItself) {
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    Window w = XCreateSimpleWindow(other, DefaultRootWindow(other), 600, 600, 50, 50, 0, 0, 0);
    XMapWindow(other, w);
    XSync(other, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    XSetInputFocus(other, w, RevertToParent, CurrentTime);
    XSync(other, False);
    EXPECT_TRUE(
        settleUntil([&] { return !gtk_window_has_toplevel_focus(GTK_WINDOW(mainWindow())); }));
    // While away, the window's own focus is on the window itself, as when the window (and no
    // control of it) is what gets the focus on return.
    if (focusTheWindowItself) gtk_window_set_focus(GTK_WINDOW(mainWindow()), nullptr);
    onOtherWindow();
    giveFocus();
    XDestroyWindow(other, w);
    XCloseDisplay(other);
    settle();
  }
  std::function<void()> onOtherWindow = [] {};

  std::vector<KeySeen> seen;

 private:
  std::vector<std::unique_ptr<Watch>> watches_;
};

TEST_F(FocusNavigationTest, FocusStartsInThePortList) {
  EXPECT_EQ(focused(), "PortList");
  EXPECT_TRUE(gtk_window_has_toplevel_focus(GTK_WINDOW(mainWindow())));
}

struct Move {
  Ctl from;
  KeySym key;
  bool shift;
  Ctl to;
};

// Moves in candidate order, not by the screen: the list, the echo field and the buttons, with
// every key group that navigates from each.
const Move kMoves[] = {
    {Ctl::PortList, XK_Tab, false, Ctl::ForwardButton},
    {Ctl::PortList, XK_Tab, true, Ctl::SpeedButton},
    {Ctl::PortList, XK_Right, false, Ctl::ForwardButton},
    {Ctl::PortList, XK_Left, false, Ctl::SpeedButton},
    {Ctl::CommandEcho, XK_Up, false, Ctl::ForwardButton},
    {Ctl::CommandEcho, XK_Down, false, Ctl::BackButton},
    {Ctl::CommandEcho, XK_Page_Up, false, Ctl::ForwardButton},
    {Ctl::CommandEcho, XK_Page_Down, false, Ctl::BackButton},
    {Ctl::CommandEcho, XK_Tab, false, Ctl::BackButton},
    {Ctl::CommandEcho, XK_Tab, true, Ctl::ForwardButton},
    {Ctl::SpeedButton, XK_Tab, false, Ctl::PortList},
    {Ctl::SpeedButton, XK_Up, false, Ctl::LeftButton},
    {Ctl::SpeedButton, XK_Page_Down, false, Ctl::PortList},
    {Ctl::RightButton, XK_Left, false, Ctl::BackButton},
    {Ctl::LeftButton, XK_Right, false, Ctl::SpeedButton},
    {Ctl::ForwardButton, XK_Down, false, Ctl::CommandEcho},
    {Ctl::ForwardButton, XK_Page_Up, false, Ctl::PortList},
    {Ctl::BackButton, XK_Tab, true, Ctl::CommandEcho},
};

TEST_F(FocusNavigationTest, NavigationKeysMoveInCreationOrderAndReachNoControl) {
  setEcho("ab");
  for (const Move& m : kMoves) {
    SCOPED_TRACE(std::string(nameOf(m.from)) + (m.shift ? " Shift+" : " ") + keyName(m.key));
    focus(m.from);
    press(m.key, {m.shift, false, false});
    EXPECT_EQ(focused(), nameOf(m.to));
    // Consumed: neither the key's press nor its release got to any control.
    EXPECT_FALSE(anyControlSaw(m.key));
    EXPECT_EQ(selection(), 0);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(widgetOf(Ctl::CommandEcho))), "ab");
  }
  EXPECT_TRUE(device.calls.empty());
}

TEST_F(FocusNavigationTest, SevenTabsComeBackAndTheLabelIsNeverFocused) {
  std::vector<std::string> all;
  for (Ctl c : kFocusable)
    all.push_back(nameOf(c));
  for (bool shift : {false, true}) {
    for (Ctl start : kFocusable) {
      SCOPED_TRACE(std::string(nameOf(start)) + (shift ? " Shift+Tab" : " Tab"));
      focus(start);
      std::vector<std::string> visited;
      for (int i = 0; i < 7; ++i) {
        press(XK_Tab, {shift, false, false});
        visited.push_back(focused());
      }
      EXPECT_EQ(visited.back(), nameOf(start));
      EXPECT_THAT(visited, ::testing::UnorderedElementsAreArray(all));
    }
  }
}

TEST_F(FocusNavigationTest, DownInThePortListSelectsCom1AndReopensThePort) {
  ASSERT_EQ(focused(), "PortList");
  press(XK_Down);
  EXPECT_EQ(focused(), "PortList");
  EXPECT_EQ(selection(), 1);
  EXPECT_TRUE(sawAt(Ctl::PortList, true, GDK_KEY_Down)) << "the list's own key";
  EXPECT_THAT(opens(), ::testing::ElementsAre("\\\\.\\Com1"));

  press(XK_Up);
  EXPECT_EQ(focused(), "PortList");
  EXPECT_EQ(selection(), 0);
  EXPECT_THAT(opens(), ::testing::ElementsAre("\\\\.\\Com1", "\\\\.\\Com0"));
}

TEST_F(FocusNavigationTest, RightInThePortListMovesToForwardAndLeavesTheSelection) {
  choosePort(2);
  device.calls.clear();
  focus(Ctl::PortList);
  press(XK_Right);
  EXPECT_EQ(focused(), "ForwardButton");
  EXPECT_EQ(selection(), 2);
  EXPECT_TRUE(device.calls.empty()) << "no reopen";
}

TEST_F(FocusNavigationTest, PageKeysInThePortListChangeTheSelection) {
  focus(Ctl::PortList);
  press(XK_Page_Down);
  EXPECT_EQ(focused(), "PortList");
  EXPECT_GT(selection(), 0);
  EXPECT_TRUE(sawAt(Ctl::PortList, true, GDK_KEY_Page_Down));
  EXPECT_EQ(opens().size(), 1u);
}

TEST_F(FocusNavigationTest, LeftAndRightMoveTheCaretInTheEchoField) {
  setEcho("abcd");
  focus(Ctl::CommandEcho);
  gtk_editable_set_position(GTK_EDITABLE(widgetOf(Ctl::CommandEcho)), 2);
  press(XK_Right);
  EXPECT_EQ(caret(), 3);
  press(XK_Left);
  press(XK_Left);
  EXPECT_EQ(caret(), 1);
  EXPECT_EQ(focused(), "CommandEcho");
  EXPECT_TRUE(sawAt(Ctl::CommandEcho, true, GDK_KEY_Left));
  EXPECT_TRUE(sawAt(Ctl::CommandEcho, false, GDK_KEY_Right));

  // Up leaves the caret where it was: the field never sees it.
  press(XK_Up);
  EXPECT_EQ(focused(), "ForwardButton");
  EXPECT_EQ(caret(), 1);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(widgetOf(Ctl::CommandEcho))), "abcd");
}

TEST_F(FocusNavigationTest, WithCtrlOrAltHeldNoKeyMovesTheFocusAndTheKeyIsTheControls) {
  const Mods held[] = {
      {false, true, false}, {false, false, true}, {false, true, true}, {true, true, false}};
  for (Mods m : held) {
    for (KeySym key : kNavigationKeys) {
      SCOPED_TRACE(std::string(m.shift ? "Shift+" : "") + (m.ctrl ? "Ctrl+" : "") +
                   (m.alt ? "Alt+" : "") + keyName(key));
      focus(Ctl::ForwardButton);
      press(key, m);
      EXPECT_EQ(focused(), "ForwardButton");
      EXPECT_TRUE(anyControlSaw(key)) << "the key goes to the control";
    }
  }
  // In the echo field Ctrl+Up is the field's too.
  focus(Ctl::CommandEcho);
  press(XK_Up, {false, true, false});
  EXPECT_EQ(focused(), "CommandEcho");
}

TEST_F(FocusNavigationTest, FocusIsWhereItWasAfterThePanelIsActivatedAgain) {
  focus(Ctl::BackButton);
  press(XK_Right);
  ASSERT_EQ(focused(), "RightButton");
  deactivateAndComeBack(false);
  EXPECT_EQ(focused(), "RightButton");
  // The main window itself being given the focus passes it on to the current control.
  deactivateAndComeBack(true);
  EXPECT_EQ(focused(), "RightButton");
}

// A navigation key consumed in one control whose release went elsewhere (the panel lost the
// focus in between) must not swallow a later release of the same key in another control.
TEST_F(FocusNavigationTest, ConsumedKeysAreForgottenWhenThePanelIsDeactivated) {
  focus(Ctl::PortList);
  op.keyDown(XK_Right);
  ASSERT_EQ(focused(), "ForwardButton") << "the press moved the focus";
  // The release happens while another program has the focus.
  onOtherWindow = [&] { op.keyUp(XK_Right); };
  deactivateAndComeBack(false);
  onOtherWindow = [] {};

  // Right, typed whole in the echo field, moves its caret: its release reaches the field.
  setEcho("abcd");
  focus(Ctl::CommandEcho);
  press(XK_Right);
  EXPECT_TRUE(sawAt(Ctl::CommandEcho, true, GDK_KEY_Right));
  EXPECT_TRUE(sawAt(Ctl::CommandEcho, false, GDK_KEY_Right));
}

TEST_F(FocusNavigationTest, MovingTheFocusSendsNothing) {
  choosePort(3);
  ASSERT_THAT(opens(), ::testing::ElementsAre("\\\\.\\Com3"));
  for (KeySym key : {XK_Tab, XK_Right, XK_Down, XK_Page_Down}) {
    focus(Ctl::ForwardButton);
    for (int i = 0; i < 7; ++i) {
      // From the list and the echo field, keys they keep for themselves would do more than move.
      if (focused() == "PortList" || focused() == "CommandEcho") {
        press(XK_Tab);
        continue;
      }
      press(key);
    }
  }
  EXPECT_TRUE(writes().empty());
  EXPECT_THAT(opens(), ::testing::ElementsAre("\\\\.\\Com3"));
}

}  // namespace
}  // namespace gtktest
