// Keyboard focus navigation cases that hold on every window port, written once over a small
// driver. Each kit's focus test implements FocusDriver with real input of its own (posted key
// messages through the program's loop on Win32, XTest keys through the X server on GTK) and
// instantiates the cases for it:
//
//   class FocusNavigationTest : public PanelTest<FakeSerialDevice>, public FocusDriver {...};
//   INSTANTIATE_TYPED_TEST_SUITE_P(Win32, FocusCases, paneltest::FocusNavigationTest);
//
// A kit's own cases (what only its input or its controls can show) stay in its test file.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/elements/window_settings.h"
#include "tests/support/controls.h"
#include "tests/support/fake_serial.h"

namespace testsupport {

using Key = elements::KeyStroke::Key;
using Phase = elements::KeyStroke::Phase;

struct Mods {
  bool shift = false, ctrl = false, alt = false;
};

inline const char* keyName(Key k) {
  switch (k) {
    case Key::Tab:
      return "Tab";
    case Key::Left:
      return "Left";
    case Key::Right:
      return "Right";
    case Key::Up:
      return "Up";
    case Key::Down:
      return "Down";
    case Key::PageUp:
      return "PageUp";
    case Key::PageDown:
      return "PageDown";
    case Key::Other:
      break;
  }
  return "key";
}

inline std::string modsName(Mods m) {
  return std::string(m.shift ? "Shift+" : "") + (m.ctrl ? "Ctrl+" : "") + (m.alt ? "Alt+" : "");
}

inline constexpr Key kNavigationKeys[] = {Key::Tab,  Key::Left,   Key::Right,   Key::Up,
                                          Key::Down, Key::PageUp, Key::PageDown};

// What the shared cases need of a running panel. Every key goes in as the kit's real input and
// is watched from the controls themselves: a key that navigation consumed reaches no control.
class FocusDriver {
 public:
  virtual ~FocusDriver() = default;

  // One stroke, down and up, with the modifiers held around it.
  virtual void press(Key key, Mods mods = {}) = 0;
  // Half a stroke, to the window that has the keyboard focus by then.
  virtual void keyDown(Key key) = 0;
  virtual void keyUp(Key key) = 0;

  // The focus to control `c` as a program gives it; what the controls saw is forgotten.
  virtual void focus(Ctl c) = 0;
  // The control that has the focus, by name; "none" or "other" when it is not a control.
  virtual std::string focused() const = 0;
  // Whether the panel's window is the active one, with the keyboard.
  virtual bool active() const = 0;

  // Whether the key, down or up (for Tab, its character too), reached any control since the
  // last focus().
  virtual bool anyControlSaw(Key key) const = 0;
  // Whether control `c` saw the key in that phase since the last focus().
  virtual bool sawAt(Ctl c, Phase phase, Key key) const = 0;

  // The port list's selected entry; the operator choosing entry `index` in it.
  virtual int selection() const = 0;
  virtual void choosePort(int index) = 0;
  // Whatever the kit's list needs before a page key has a page to move by.
  virtual void readyThePortListPage() = 0;

  // The echo field's text, set by the program; its caret.
  virtual std::string echo() const = 0;
  virtual void setEcho(const std::string& text) = 0;
  virtual int caret() const = 0;
  virtual void setCaret(int position) = 0;

  // Another window takes the activation (the panel checked to have lost it), `whileAway` runs,
  // and the panel is activated again.
  virtual void leaveAndComeBack(const std::function<void()>& whileAway = [] {}) = 0;
  // The main window itself, not one of its controls, is given the keyboard focus.
  virtual void focusTheWindowItself() = 0;

  // The recording serial device under the scheme.
  virtual serial::FakeSerialDevice& fake() = 0;
};

template <class Kit>
class FocusCases : public Kit {
  static_assert(std::is_base_of_v<FocusDriver, Kit>);
};
TYPED_TEST_SUITE_P(FocusCases);

TYPED_TEST_P(FocusCases, FocusStartsInThePortList) {
  FocusDriver& panel = *this;
  EXPECT_EQ(panel.focused(), "PortList");
  EXPECT_TRUE(panel.active());
}

struct Move {
  Ctl from;
  Key key;
  bool shift;
  Ctl to;
};

// Moves in candidate order, not by the screen: the list, the echo field and the buttons, with
// every key group that navigates from each.
inline constexpr Move kMoves[] = {
    {Ctl::PortList, Key::Tab, false, Ctl::ForwardButton},
    {Ctl::PortList, Key::Tab, true, Ctl::SpeedButton},
    {Ctl::PortList, Key::Right, false, Ctl::ForwardButton},
    {Ctl::PortList, Key::Left, false, Ctl::SpeedButton},
    {Ctl::CommandEcho, Key::Up, false, Ctl::ForwardButton},
    {Ctl::CommandEcho, Key::Down, false, Ctl::BackButton},
    {Ctl::CommandEcho, Key::PageUp, false, Ctl::ForwardButton},
    {Ctl::CommandEcho, Key::PageDown, false, Ctl::BackButton},
    {Ctl::CommandEcho, Key::Tab, false, Ctl::BackButton},
    {Ctl::CommandEcho, Key::Tab, true, Ctl::ForwardButton},
    {Ctl::SpeedButton, Key::Tab, false, Ctl::PortList},
    {Ctl::SpeedButton, Key::Up, false, Ctl::LeftButton},
    {Ctl::SpeedButton, Key::PageDown, false, Ctl::PortList},
    {Ctl::RightButton, Key::Left, false, Ctl::BackButton},
    {Ctl::LeftButton, Key::Right, false, Ctl::SpeedButton},
    {Ctl::ForwardButton, Key::Down, false, Ctl::CommandEcho},
    {Ctl::ForwardButton, Key::PageUp, false, Ctl::PortList},
    {Ctl::BackButton, Key::Tab, true, Ctl::CommandEcho},
};

TYPED_TEST_P(FocusCases, NavigationKeysMoveInCreationOrderAndReachNoControl) {
  FocusDriver& panel = *this;
  panel.setEcho("ab");
  for (const Move& m : kMoves) {
    SCOPED_TRACE(std::string(nameOf(m.from)) + (m.shift ? " Shift+" : " ") + keyName(m.key));
    panel.focus(m.from);
    panel.press(m.key, {m.shift, false, false});
    EXPECT_EQ(panel.focused(), nameOf(m.to));
    // Consumed: neither the key's down nor its up (nor a Tab character) got to any control.
    EXPECT_FALSE(panel.anyControlSaw(m.key));
    EXPECT_EQ(panel.selection(), 0);
    EXPECT_EQ(panel.echo(), "ab");
  }
  EXPECT_TRUE(panel.fake().calls.empty());
}

TYPED_TEST_P(FocusCases, SevenTabsComeBackAndTheLabelIsNeverFocused) {
  FocusDriver& panel = *this;
  std::vector<std::string> all;
  for (Ctl c : kFocusable)
    all.push_back(nameOf(c));
  for (bool shift : {false, true}) {
    for (Ctl start : kFocusable) {
      SCOPED_TRACE(std::string(nameOf(start)) + (shift ? " Shift+Tab" : " Tab"));
      panel.focus(start);
      std::vector<std::string> visited;
      for (int i = 0; i < 7; ++i) {
        panel.press(Key::Tab, {shift, false, false});
        visited.push_back(panel.focused());
      }
      EXPECT_EQ(visited.back(), nameOf(start));
      EXPECT_THAT(visited, ::testing::UnorderedElementsAreArray(all));
    }
  }
}

TYPED_TEST_P(FocusCases, DownInThePortListSelectsCom1AndReopensThePort) {
  FocusDriver& panel = *this;
  ASSERT_EQ(panel.focused(), "PortList");
  panel.press(Key::Down);
  EXPECT_EQ(panel.focused(), "PortList");
  EXPECT_EQ(panel.selection(), 1);
  EXPECT_TRUE(panel.sawAt(Ctl::PortList, Phase::Down, Key::Down)) << "the list's own key";
  EXPECT_THAT(panel.fake().opens(), ::testing::ElementsAre(1));

  panel.press(Key::Up);
  EXPECT_EQ(panel.focused(), "PortList");
  EXPECT_EQ(panel.selection(), 0);
  // The no-port entry: the port is let go of, and nothing is opened in its place.
  EXPECT_THAT(panel.fake().opens(), ::testing::ElementsAre(1));
  EXPECT_EQ(panel.fake().heldCount(), 0u);
}

TYPED_TEST_P(FocusCases, RightInThePortListMovesToForwardAndLeavesTheSelection) {
  FocusDriver& panel = *this;
  panel.choosePort(2);
  panel.fake().calls.clear();
  panel.focus(Ctl::PortList);
  panel.press(Key::Right);
  EXPECT_EQ(panel.focused(), "ForwardButton");
  EXPECT_EQ(panel.selection(), 2);
  EXPECT_TRUE(panel.fake().calls.empty()) << "no reopen";
}

TYPED_TEST_P(FocusCases, PageKeysInThePortListChangeTheSelection) {
  FocusDriver& panel = *this;
  panel.readyThePortListPage();
  panel.focus(Ctl::PortList);
  panel.press(Key::PageDown);
  EXPECT_EQ(panel.focused(), "PortList");
  EXPECT_GT(panel.selection(), 0);
  EXPECT_TRUE(panel.sawAt(Ctl::PortList, Phase::Down, Key::PageDown));
  EXPECT_EQ(panel.fake().opens().size(), 1u);
}

TYPED_TEST_P(FocusCases, LeftAndRightMoveTheCaretInTheEchoField) {
  FocusDriver& panel = *this;
  panel.setEcho("abcd");
  panel.focus(Ctl::CommandEcho);
  panel.setCaret(2);
  panel.press(Key::Right);
  EXPECT_EQ(panel.caret(), 3);
  panel.press(Key::Left);
  panel.press(Key::Left);
  EXPECT_EQ(panel.caret(), 1);
  EXPECT_EQ(panel.focused(), "CommandEcho");
  EXPECT_TRUE(panel.sawAt(Ctl::CommandEcho, Phase::Down, Key::Left));
  EXPECT_TRUE(panel.sawAt(Ctl::CommandEcho, Phase::Up, Key::Right));

  // Up leaves the caret where it was: the field never sees it.
  panel.press(Key::Up);
  EXPECT_EQ(panel.focused(), "ForwardButton");
  EXPECT_EQ(panel.caret(), 1);
  EXPECT_EQ(panel.echo(), "abcd");
}

TYPED_TEST_P(FocusCases, WithCtrlOrAltHeldNoKeyMovesTheFocusAndTheKeyIsTheControls) {
  FocusDriver& panel = *this;
  const Mods held[] = {
      {false, true, false}, {false, false, true}, {false, true, true}, {true, true, false}};
  for (Mods m : held) {
    for (Key key : kNavigationKeys) {
      SCOPED_TRACE(modsName(m) + keyName(key));
      panel.focus(Ctl::ForwardButton);
      panel.press(key, m);
      EXPECT_EQ(panel.focused(), "ForwardButton");
      EXPECT_TRUE(panel.sawAt(Ctl::ForwardButton, Phase::Down, key))
          << "the key goes to the control";
    }
  }
  // In the echo field Ctrl+Up is the field's too.
  panel.focus(Ctl::CommandEcho);
  panel.press(Key::Up, {false, true, false});
  EXPECT_EQ(panel.focused(), "CommandEcho");
}

TYPED_TEST_P(FocusCases, FocusIsWhereItWasAfterThePanelIsActivatedAgain) {
  FocusDriver& panel = *this;
  panel.focus(Ctl::BackButton);
  panel.press(Key::Right);
  ASSERT_EQ(panel.focused(), "RightButton");
  panel.leaveAndComeBack();
  EXPECT_EQ(panel.focused(), "RightButton");
  // The main window itself being given the focus passes it on to the current control.
  panel.focusTheWindowItself();
  EXPECT_EQ(panel.focused(), "RightButton");
}

// A navigation key consumed in one control whose key-up went elsewhere (the panel lost the
// activation in between) must not swallow a later key-up of the same key in another control.
TYPED_TEST_P(FocusCases, ConsumedKeysAreForgottenWhenThePanelIsDeactivated) {
  FocusDriver& panel = *this;
  panel.focus(Ctl::PortList);
  panel.keyDown(Key::Right);
  ASSERT_EQ(panel.focused(), "ForwardButton") << "the key-down moved the focus";
  // The key-up goes to the other window, not to the panel.
  panel.leaveAndComeBack([&] { panel.keyUp(Key::Right); });

  // Right, typed whole in the echo field, moves its caret: its key-up reaches the field.
  panel.setEcho("abcd");
  panel.focus(Ctl::CommandEcho);
  panel.press(Key::Right);
  EXPECT_TRUE(panel.sawAt(Ctl::CommandEcho, Phase::Down, Key::Right));
  EXPECT_TRUE(panel.sawAt(Ctl::CommandEcho, Phase::Up, Key::Right));
}

TYPED_TEST_P(FocusCases, MovingTheFocusSendsNothing) {
  FocusDriver& panel = *this;
  panel.choosePort(3);
  ASSERT_THAT(panel.fake().opens(), ::testing::ElementsAre(3));
  for (Key key : {Key::Tab, Key::Right, Key::Down, Key::PageDown}) {
    panel.focus(Ctl::ForwardButton);
    for (int i = 0; i < 7; ++i) {
      // From the list and the echo field, keys they keep for themselves would do more than move.
      if (panel.focused() == "PortList" || panel.focused() == "CommandEcho") {
        panel.press(Key::Tab);
        continue;
      }
      panel.press(key);
    }
  }
  EXPECT_TRUE(panel.fake().writes().empty());
  EXPECT_EQ(panel.echo(), "");
  EXPECT_THAT(panel.fake().opens(), ::testing::ElementsAre(3));
}

REGISTER_TYPED_TEST_SUITE_P(
    FocusCases, FocusStartsInThePortList, NavigationKeysMoveInCreationOrderAndReachNoControl,
    SevenTabsComeBackAndTheLabelIsNeverFocused, DownInThePortListSelectsCom1AndReopensThePort,
    RightInThePortListMovesToForwardAndLeavesTheSelection, PageKeysInThePortListChangeTheSelection,
    LeftAndRightMoveTheCaretInTheEchoField,
    WithCtrlOrAltHeldNoKeyMovesTheFocusAndTheKeyIsTheControls,
    FocusIsWhereItWasAfterThePanelIsActivatedAgain,
    ConsumedKeysAreForgottenWhenThePanelIsDeactivated, MovingTheFocusSendsNothing);

}  // namespace testsupport
