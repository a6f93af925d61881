// The command network of the running panel on every window port, written once over a small
// driver: each command button with each mouse button writes its command and then "5\n", a
// release anywhere stops, what is not a press writes nothing, the port list's choices reopen the
// port and stop a moving chassis on the old one first, the close and the other ways of letting go
// stop it too, and the echo shows every command with its outcome. Each kit's network test
// implements NetworkDriver with real input of its own (mouse input the window system routes on
// Win32, XTest through the X server on GTK) and instantiates the cases for it:
//
//   class NetworkTest : public PanelTest<EchoWatchingDevice>, public NetworkDriver {...};
//   INSTANTIATE_TYPED_TEST_SUITE_P(Win32, NetworkCases, paneltest::NetworkTest);
//
// What only one kit can show (a double click, a release with no press before it, the capture,
// the grab, the list's popup menu) stays in that kit's file.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/support/controls.h"
#include "tests/support/echo_watching_device.h"

namespace testsupport {

enum class Mouse { Left, Right, Middle };

inline const char* nameOf(Mouse m) {
  switch (m) {
    case Mouse::Left:
      return "left";
    case Mouse::Right:
      return "right";
    case Mouse::Middle:
      return "middle";
  }
  return "?";
}

// Where the pointer is when a mouse button goes up.
enum class Place { TheButton, AnotherButton, Background, Label, OutsideThePanel };

inline const char* nameOf(Place p) {
  switch (p) {
    case Place::TheButton:
      return "on the button";
    case Place::AnotherButton:
      return "on another button";
    case Place::Background:
      return "on the panel's background";
    case Place::Label:
      return "on the label";
    case Place::OutsideThePanel:
      return "outside the panel";
  }
  return "?";
}

// The echo's text colours, as "red,green,blue": a command that went out whole, one that did not.
inline constexpr char kSentColour[] = "0,0,255";
inline constexpr char kUnsentColour[] = "255,0,0";

// What the shared cases need of a running panel: started, no port chosen yet, its window active.
class NetworkDriver {
 public:
  virtual ~NetworkDriver() = default;

  // The pointer goes to command button `c` and mouse button `b` goes down there; what it caused
  // is handled. Never a double click of an earlier press: the driver waits as long as it takes.
  virtual void press(Ctl c, Mouse b) = 0;
  // The pointer goes to `at` (a button: the one pressed last, or another) and `b` goes up there.
  virtual void release(Mouse b, Place at = Place::TheButton) = 0;
  // The pointer moves about over the button pressed last, the mouse buttons as they are.
  virtual void moveOverThePressedButton() = 0;
  // The mouse input on command button `c` that is not a press: the other buttons, the wheel.
  virtual void otherMouseInput(Ctl c) = 0;
  // The keyboard's click of command button `c`, focused, and the keys that press no button.
  virtual void keyboardClick(Ctl c) = 0;
  // Characters typed into the focused echo field.
  virtual void typeIntoTheEcho(const std::string& text) = 0;

  // The operator chooses entry `index` of the port list, the entry chosen already included.
  virtual void choosePort(int index) = 0;
  // The list's selection moves to `index` and the list notifies as the window system does; the
  // opens the device had seen when the notification was over. Nothing posted is taken yet.
  virtual std::size_t opensDuringTheListsNotification(int index) = 0;
  // What is queued is taken, as the program's loop takes it.
  virtual void takePosted() = 0;
  // The entry the list shows chosen; whether the serial element holds a port open.
  virtual int chosenEntry() const = 0;
  virtual bool portOpen() const = 0;

  // Another program takes the activation; the panel is not given it back.
  virtual void loseTheFocus() = 0;
  // The operator closes the panel's window (Alt+F4, the close message).
  virtual void close() = 0;
  // The program's loop takes what is queued; false once it has taken the request to end.
  virtual bool loopGoesOn() = 0;
  virtual bool closeAccepted() const = 0;
  virtual bool gateOpen() const = 0;
  virtual bool windowExists() const = 0;
  // The scheme destroyed, as the program's end destroys it; whether one is still there.
  virtual void destroyTheScheme() = 0;
  virtual bool schemeExists() const = 0;
  // A fresh device and a fresh panel, built and started, for the next row of a table.
  virtual void restart() = 0;

  // The echo field: its text, its text colour as "red,green,blue", whether the operator can edit
  // it, its caret.
  virtual std::string echo() const = 0;
  virtual std::string echoColour() const = 0;
  virtual bool echoEditable() const = 0;
  virtual int caret() const = 0;
  virtual void setCaret(int position) = 0;
  // The text of the echo's tooltip, in UTF-8; empty when it shows none.
  virtual std::string echoHint() const = 0;

  // Whether command button `c` counts itself held; whether the panel still holds the pointer.
  virtual bool held(Ctl c) const = 0;
  virtual bool holdsThePointer() const = 0;

  // The recording serial device under the scheme.
  virtual EchoWatchingDevice& fake() = 0;
};

template <class Kit>
class NetworkCases : public Kit {
  static_assert(std::is_base_of_v<NetworkDriver, Kit>);

 protected:
  using Strings = std::vector<std::string>;
  using Ports = std::vector<std::int32_t>;
  NetworkDriver& panel() { return *this; }
  Strings writes() { return panel().fake().writes(); }
  Ports opens() { return panel().fake().opens(); }
  Strings log() { return panel().fake().log(); }
};
TYPED_TEST_SUITE_P(NetworkCases);

inline constexpr Mouse kMouseButtons[] = {Mouse::Left, Mouse::Right, Mouse::Middle};

// ---- presses and releases -------------------------------------------------------------------

TYPED_TEST_P(NetworkCases, EveryButtonWithEveryMouseButtonWritesItsCommandThenStop) {
  NetworkDriver& panel = this->panel();
  panel.choosePort(3);
  ASSERT_EQ(this->opens(), std::vector<std::int32_t>{3});
  std::vector<std::string> expected;
  for (Ctl c : kButtons) {
    for (Mouse m : kMouseButtons) {
      SCOPED_TRACE(std::string(nameOf(c)) + ", " + nameOf(m) + " button");
      panel.press(c, m);
      expected.push_back(pressCommand(c));
      EXPECT_EQ(this->writes(), expected) << "down";
      EXPECT_EQ(panel.echo(), pressCommand(c));
      panel.release(m);
      expected.push_back("5\n");
      EXPECT_EQ(this->writes(), expected) << "up";
      EXPECT_EQ(panel.echo(), "5\n");
    }
  }
  // The serial write always comes first: at each write the echo still shows the previous one.
  const std::vector<std::string>& echoAtWrite = panel.fake().echoAtWrite;
  ASSERT_EQ(echoAtWrite.size(), expected.size());
  EXPECT_EQ(echoAtWrite[0], "");
  for (std::size_t i = 1; i < expected.size(); ++i)
    EXPECT_EQ(echoAtWrite[i], expected[i - 1]) << i;
  EXPECT_TRUE(panel.fake().misuse.empty());
}

TYPED_TEST_P(NetworkCases, BeforeAnyPortIsChosenPressesOnlyEcho) {
  NetworkDriver& panel = this->panel();
  EXPECT_EQ(panel.echo(), "");
  panel.press(Ctl::BackButton, Mouse::Left);
  EXPECT_EQ(panel.echo(), "2\n");
  panel.release(Mouse::Left);
  EXPECT_EQ(panel.echo(), "5\n");
  EXPECT_TRUE(panel.fake().calls.empty());
}

// Wherever the pointer is when a mouse button is let go — on the button, on another, on the
// panel's background or label, outside the window — the release comes to the pressed button and
// writes the stop once; with two mouse buttons down on one button, each release is its own.
TYPED_TEST_P(NetworkCases, EveryMouseButtonsReleaseStopsWhereverThePointerIsThen) {
  NetworkDriver& panel = this->panel();
  panel.choosePort(3);
  struct Step {
    bool down;
    Mouse button;
    Place at;  // for a release
  };
  struct Case {
    std::string name;
    std::vector<Step> steps;
  };
  std::vector<Case> cases;
  for (Place at : {Place::TheButton, Place::AnotherButton, Place::Background, Place::Label,
                   Place::OutsideThePanel}) {
    for (Mouse m : kMouseButtons) {
      cases.push_back({std::string(nameOf(m)) + ", released " + nameOf(at),
                       {{true, m, Place::TheButton}, {false, m, at}}});
    }
  }
  // On Win32 the BUTTON class lets the capture go on the left release: the right button, still
  // down, must keep getting its own.
  cases.push_back({"left and right, left let go first",
                   {{true, Mouse::Left, Place::TheButton},
                    {true, Mouse::Right, Place::TheButton},
                    {false, Mouse::Left, Place::OutsideThePanel},
                    {false, Mouse::Right, Place::Background}}});
  cases.push_back({"right and left, right let go first",
                   {{true, Mouse::Right, Place::TheButton},
                    {true, Mouse::Left, Place::TheButton},
                    {false, Mouse::Right, Place::OutsideThePanel},
                    {false, Mouse::Left, Place::Label}}});
  cases.push_back({"middle and right, both let go off the button",
                   {{true, Mouse::Middle, Place::TheButton},
                    {true, Mouse::Right, Place::TheButton},
                    {false, Mouse::Middle, Place::Label},
                    {false, Mouse::Right, Place::OutsideThePanel}}});
  std::vector<std::string> expected;
  std::size_t next = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ctl button = kButtons[next++ % std::size(kButtons)];
    for (const Step& step : c.steps) {
      if (step.down) {
        panel.press(button, step.button);
        expected.push_back(pressCommand(button));
        EXPECT_TRUE(panel.holdsThePointer()) << "the pressed button holds the pointer";
      } else {
        panel.release(step.button, step.at);
        expected.push_back("5\n");
      }
      EXPECT_EQ(this->writes(), expected);
    }
    EXPECT_EQ(panel.echo(), "5\n");
    EXPECT_FALSE(panel.holdsThePointer()) << "the pointer is let go of with the last release";
    EXPECT_FALSE(panel.held(button));
  }
}

TYPED_TEST_P(NetworkCases, OtherMouseInputAndTheKeyboardWriteNothing) {
  NetworkDriver& panel = this->panel();
  panel.choosePort(3);
  panel.otherMouseInput(Ctl::ForwardButton);
  EXPECT_EQ(this->writes(), std::vector<std::string>{}) << "other buttons, the wheel";
  panel.keyboardClick(Ctl::ForwardButton);
  EXPECT_EQ(this->writes(), std::vector<std::string>{}) << "the keyboard";
  EXPECT_EQ(panel.echo(), "");
}

// Held and moved about, a button writes its press once; a second mouse button on it is a press of
// its own, and each release stops.
TYPED_TEST_P(NetworkCases, HoldingWritesThePressOnceAndMouseUpsAreIndependent) {
  NetworkDriver& panel = this->panel();
  panel.choosePort(3);
  panel.press(Ctl::LeftButton, Mouse::Left);
  panel.moveOverThePressedButton();
  EXPECT_EQ(this->writes(), std::vector<std::string>{"4\n"});
  panel.press(Ctl::LeftButton, Mouse::Right);
  panel.release(Mouse::Right);
  EXPECT_EQ(this->writes(), (std::vector<std::string>{"4\n", "4\n", "5\n"}));
  panel.release(Mouse::Left);
  EXPECT_EQ(this->writes(), (std::vector<std::string>{"4\n", "4\n", "5\n", "5\n"}));
  EXPECT_FALSE(panel.held(Ctl::LeftButton));
}

// ---- the port list ----------------------------------------------------------------------------

// The list's own change notification does not reopen the port; the event it posts does.
TYPED_TEST_P(NetworkCases, TheSelectionEventComesFromThePostedEventNotFromTheNotification) {
  NetworkDriver& panel = this->panel();
  EXPECT_EQ(panel.opensDuringTheListsNotification(12), 0u) << "fired inside the notification";
  EXPECT_TRUE(panel.fake().calls.empty()) << "nor before the posted event was taken";
  panel.takePosted();
  EXPECT_EQ(this->opens(), std::vector<std::int32_t>{12});
}

TYPED_TEST_P(NetworkCases, ChoosingPortsReopensEveryTime) {
  NetworkDriver& panel = this->panel();
  panel.choosePort(20);
  panel.choosePort(20);
  panel.choosePort(0);
  // The no-port entry opens nothing: it only lets go of the port open before.
  EXPECT_EQ(this->opens(), (std::vector<std::int32_t>{20, 20}));
  // Each open was preceded by the close of the port open before it.
  std::vector<std::string> log = this->log();
  EXPECT_EQ(log.front(), "open 20 -> 1");
  EXPECT_NE(std::find(log.begin(), log.end(), "close 1"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "close 2"), log.end());
  EXPECT_TRUE(panel.fake().misuse.empty());
}

// Every choice reopens the port, the entry chosen already included: a stop owed since a failed
// release goes out first, then the old port is let go of, then the chosen one opened and
// configured once.
TYPED_TEST_P(NetworkCases, EveryChoiceReopensThePortTheChosenEntryIncluded) {
  NetworkDriver& panel = this->panel();
  EchoWatchingDevice& fake = panel.fake();
  panel.choosePort(3);
  struct Row {
    const char* what;
    int index;
    bool stopOwed;  // the last stop failed: the chassis may still be moving
  };
  const Row rows[] = {
      {"the chosen entry", 3, false},
      {"the chosen entry while a stop is owed", 3, true},
      {"another entry", 5, false},
      {"the chosen entry after a change", 5, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.stopOwed) {
      panel.press(Ctl::ForwardButton, Mouse::Left);
      fake.failWrite = true;
      panel.release(Mouse::Left);
      fake.failWrite = false;
    }
    std::vector<std::string> before = this->log();
    auto lastOpen = std::find_if(before.rbegin(), before.rend(), [](const std::string& line) {
      return line.rfind("open ", 0) == 0;
    });
    ASSERT_NE(lastOpen, before.rend());
    const std::string old = lastOpen->substr(lastOpen->rfind(' ') + 1);
    fake.calls.clear();
    panel.choosePort(row.index);
    EXPECT_EQ(panel.chosenEntry(), row.index);
    // Before the new open: the stop, if one is owed, then the old port let go of.
    std::vector<std::string> expected;
    if (row.stopOwed) expected.push_back("write " + old + " 5\n");
    expected.push_back("close " + old);
    std::vector<std::string> log = this->log();
    auto open = std::find_if(log.begin(), log.end(),
                             [](const std::string& line) { return line.rfind("open ", 0) == 0; });
    EXPECT_EQ(std::vector<std::string>(log.begin(), open), expected);
    EXPECT_EQ(this->opens(), std::vector<std::int32_t>{row.index}) << "opened once";
    EXPECT_EQ(fake.callsOf(serial::FakeSerialDevice::Op::SetLineFormat).size(), 1u)
        << "configured again";
    EXPECT_EQ(fake.callsOf(serial::FakeSerialDevice::Op::SetTimeouts).size(), 1u);
    EXPECT_TRUE(panel.portOpen());
  }
}

TYPED_TEST_P(NetworkCases, ChoosingAnotherPortWhileMovingStopsTheOldOneFirst) {
  NetworkDriver& panel = this->panel();
  panel.choosePort(3);
  panel.press(Ctl::SpeedButton, Mouse::Right);
  panel.choosePort(4);
  EXPECT_EQ(this->writes(), (std::vector<std::string>{"6\n", "5\n"}));
  EXPECT_EQ(this->opens().size(), 2u);
  std::vector<std::string> log = this->log();
  auto stop = std::find(log.begin(), log.end(), "write 1 5\n");
  auto close = std::find(log.begin(), log.end(), "close 1");
  auto open = std::find(log.begin(), log.end(), "open 4 -> 2");
  ASSERT_NE(stop, log.end());
  EXPECT_LT(stop, close);
  EXPECT_LT(close, open);
  // The stop took the command road: the echo shows it, gone out whole.
  EXPECT_EQ(panel.echo(), "5\n");
  EXPECT_EQ(panel.echoColour(), kSentColour);
  // The next release goes to the new port; the old one heard nothing more.
  panel.release(Mouse::Right);
  EXPECT_EQ(log.size() + 1, this->log().size());
  EXPECT_EQ(this->log().back(), "write 2 5\n");
}

// ---- the echo ---------------------------------------------------------------------------------

TYPED_TEST_P(NetworkCases, TypedEchoTextGoesNowhereAndTheNextCommandReplacesItKeepingTheCaret) {
  NetworkDriver& panel = this->panel();
  panel.choosePort(3);
  panel.typeIntoTheEcho("abc");
  EXPECT_EQ(panel.echo(), "abc");
  EXPECT_EQ(this->writes(), std::vector<std::string>{});
  panel.setCaret(1);
  panel.press(Ctl::LeftButton, Mouse::Left);
  EXPECT_EQ(panel.echo(), "4\n") << "the line feed is part of the text";
  EXPECT_EQ(panel.caret(), 1);
  panel.release(Mouse::Left);
  EXPECT_EQ(this->writes(), (std::vector<std::string>{"4\n", "5\n"}));
}

// The echo tells whether the command went out: blue when it went out whole, red otherwise.
TYPED_TEST_P(NetworkCases, BlueWhenTheCommandWentOutWholeRedOtherwise) {
  NetworkDriver& panel = this->panel();
  EXPECT_EQ(panel.echoColour(), kSentColour) << "empty at start, in the font colour";
  struct Case {
    const char* name;
    void (*arrange)(NetworkDriver&);
    const char* colour;
  };
  const Case cases[] = {
      {"no port chosen yet", [](NetworkDriver&) {}, kUnsentColour},
      {"port open, written whole", [](NetworkDriver& p) { p.choosePort(3); }, kSentColour},
      {"the write failed", [](NetworkDriver& p) { p.fake().failWrite = true; }, kUnsentColour},
      {"the write went out in part", [](NetworkDriver& p) { p.fake().reportedWritten = 1u; },
       kUnsentColour},
      {"whole again", [](NetworkDriver&) {}, kSentColour},
      {"the port failed to open",
       [](NetworkDriver& p) {
         p.fake().failOpen = true;
         p.choosePort(5);
       },
       kUnsentColour},
      {"the no-port entry", [](NetworkDriver& p) { p.choosePort(0); }, kUnsentColour},
      {"open again", [](NetworkDriver& p) { p.choosePort(7); }, kSentColour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panel.fake().failWrite = false;
    panel.fake().failOpen = false;
    panel.fake().reportedWritten.reset();
    c.arrange(panel);
    panel.press(Ctl::BackButton, Mouse::Left);
    EXPECT_EQ(panel.echo(), "2\n");
    EXPECT_EQ(panel.echoColour(), c.colour) << "press";
    panel.release(Mouse::Left);
    EXPECT_EQ(panel.echo(), "5\n");
    EXPECT_EQ(panel.echoColour(), c.colour) << "release";
  }
  // The field stays an ordinary edit: editable, and typing into it sends nothing.
  EXPECT_TRUE(panel.echoEditable());
}

TYPED_TEST_P(NetworkCases, AStopSentWhenLettingGoShowsInTheEchoWithItsOutcome) {
  NetworkDriver& panel = this->panel();
  panel.choosePort(3);
  for (bool lineDead : {false, true}) {
    SCOPED_TRACE(lineDead ? "the stop fails" : "the stop goes out");
    panel.press(Ctl::SpeedButton, Mouse::Left);
    ASSERT_EQ(panel.echo(), "6\n");
    panel.fake().failWrite = lineDead;
    panel.choosePort(lineDead ? 3 : 4);  // every choice lets go of the port first
    panel.fake().failWrite = false;
    EXPECT_EQ(panel.echo(), "5\n");
    EXPECT_EQ(panel.echoColour(), lineDead ? kUnsentColour : kSentColour);
    panel.release(Mouse::Left);
  }
}

// Why the port is not open, or why a command did not go out: the echo's tooltip, naming the port
// and its device in the system's words, from the failing open until a port opens, and from a
// failed write until a command goes out whole.
TYPED_TEST_P(NetworkCases, TheTooltipSaysWhyUntilThePortOpensOrACommandGoesOutWhole) {
  NetworkDriver& panel = this->panel();
  EchoWatchingDevice& fake = panel.fake();
  fake.absentPorts.insert(7);
  fake.devicesBehind[7] = "/dev/ttyUSB0";
  fake.devicesBehind[3] = "/dev/ttyUSB1";
  fake.explanations[2] = {serial::FailureCause::NoDevice, "No such file or directory"};
  fake.explanations[31] = {serial::FailureCause::Other, "Input/output error"};
  EXPECT_EQ(panel.echoHint(), "") << "at start";

  panel.choosePort(7);
  const std::string absent =
      "COM 7 → /dev/ttyUSB0: устройство не найдено (No such file or directory); проверьте, "
      "подключено ли оно";
  EXPECT_EQ(panel.echoHint(), absent);
  panel.press(Ctl::ForwardButton, Mouse::Left);
  panel.release(Mouse::Left);
  EXPECT_EQ(panel.echoHint(), absent) << "still closed";

  panel.choosePort(3);
  EXPECT_EQ(panel.echoHint(), "") << "the port opened";

  fake.failWrite = true;
  panel.press(Ctl::BackButton, Mouse::Left);
  EXPECT_EQ(panel.echoHint(), "COM 3 → /dev/ttyUSB1: команда не передана (Input/output error)");
  fake.failWrite = false;
  panel.release(Mouse::Left);
  EXPECT_EQ(panel.echoHint(), "") << "the stop went out whole";
}

// ---- letting go: the chassis never keeps moving on its own -------------------------------------

TYPED_TEST_P(NetworkCases, LosingTheFocusWhileHeldStopsAtOnceAndTheLaterReleaseAddsNothing) {
  NetworkDriver& panel = this->panel();
  panel.choosePort(3);
  panel.press(Ctl::SpeedButton, Mouse::Left);
  ASSERT_EQ(this->writes(), std::vector<std::string>{"6\n"});
  panel.loseTheFocus();
  EXPECT_EQ(this->writes(), (std::vector<std::string>{"6\n", "5\n"}));
  // The release then comes over the other program's window: the panel writes no second stop.
  panel.release(Mouse::Left, Place::OutsideThePanel);
  EXPECT_EQ(this->writes(), (std::vector<std::string>{"6\n", "5\n"}));
  EXPECT_FALSE(panel.held(Ctl::SpeedButton));
}

TYPED_TEST_P(NetworkCases, OrdinaryPressAndReleaseStopOnlyOnce) {
  NetworkDriver& panel = this->panel();
  panel.choosePort(3);
  for (Mouse m : {Mouse::Left, Mouse::Right}) {
    panel.press(Ctl::BackButton, m);
    panel.release(m);
  }
  panel.loseTheFocus();
  panel.choosePort(5);
  panel.close();
  panel.loopGoesOn();
  EXPECT_EQ(this->writes(), (std::vector<std::string>{"2\n", "5\n", "2\n", "5\n"}));
}

TYPED_TEST_P(NetworkCases, CloseWhileHeldStopsBeforeTheGateClosesAndNothingIsSentAfterwards) {
  NetworkDriver& panel = this->panel();
  panel.choosePort(3);
  panel.press(Ctl::ForwardButton, Mouse::Left);
  ASSERT_EQ(this->writes(), std::vector<std::string>{"1\n"});
  panel.close();
  EXPECT_TRUE(panel.closeAccepted());
  EXPECT_FALSE(panel.gateOpen());
  EXPECT_EQ(this->writes(), (std::vector<std::string>{"1\n", "5\n"}))
      << "the stop before letting go";
  EXPECT_TRUE(panel.windowExists()) << "the close itself destroys no window";
  EXPECT_FALSE(panel.loopGoesOn()) << "the close asks the loop to end";
  panel.release(Mouse::Left);
  panel.press(Ctl::BackButton, Mouse::Left);
  panel.release(Mouse::Left);
  EXPECT_EQ(this->writes(), (std::vector<std::string>{"1\n", "5\n"}));
}

TYPED_TEST_P(NetworkCases, AfterTheCloseIsAcceptedNothingIsSent) {
  NetworkDriver& panel = this->panel();
  panel.choosePort(3);
  panel.press(Ctl::ForwardButton, Mouse::Left);
  panel.release(Mouse::Left);
  panel.close();
  EXPECT_TRUE(panel.closeAccepted());
  EXPECT_FALSE(panel.gateOpen());
  EXPECT_TRUE(panel.windowExists()) << "the close itself destroys no window";
  EXPECT_FALSE(panel.loopGoesOn()) << "the close asks the loop to end";
  panel.press(Ctl::BackButton, Mouse::Left);
  panel.release(Mouse::Left);
  panel.choosePort(5);
  // Stopped already: the close adds nothing.
  EXPECT_EQ(this->writes(), (std::vector<std::string>{"1\n", "5\n"}));
  EXPECT_EQ(this->opens(), std::vector<std::int32_t>{3});
  EXPECT_EQ(panel.echo(), "5\n");
}

// Letting go of the port (another entry chosen, the close accepted, the scheme destroyed) adds a
// stop when the chassis may be moving, and only then: a stop counts only when it went out whole.
TYPED_TEST_P(NetworkCases, EachWayOfLettingGoStopsAChassisThatMayBeMovingAndOnlyThat) {
  NetworkDriver& panel = this->panel();
  struct History {
    const char* name;
    void (*run)(NetworkDriver&);
    std::vector<std::string> written;  // what the history itself wrote
    bool stops;                        // whether letting go adds a stop
    bool owed = false;  // a stop did not go out whole: the port retries it on its own
  };
  const History histories[] = {
      {"ordinary press and release",
       [](NetworkDriver& p) {
         p.press(Ctl::ForwardButton, Mouse::Left);
         p.release(Mouse::Left);
       },
       {"1\n", "5\n"},
       false},
      {"the stop failed",
       [](NetworkDriver& p) {
         p.press(Ctl::ForwardButton, Mouse::Right);
         p.fake().failWrite = true;
         p.release(Mouse::Right);
         p.fake().failWrite = false;
       },
       {"1\n", "5\n"},
       true,
       true},
      {"the press failed, still held",
       [](NetworkDriver& p) {
         p.fake().failWrite = true;
         p.press(Ctl::ForwardButton, Mouse::Left);
         p.fake().failWrite = false;
       },
       {"1\n"},
       true},
      {"the stop went out in part",
       [](NetworkDriver& p) {
         p.press(Ctl::ForwardButton, Mouse::Middle);
         p.fake().reportedWritten = 1u;
         p.release(Mouse::Middle);
         p.fake().reportedWritten.reset();
       },
       {"1\n", "5\n"},
       true,
       true},
  };
  enum class LetGo { AnotherEntry, CloseAccepted, Destruction };
  const struct {
    LetGo way;
    const char* name;
  } ways[] = {{LetGo::AnotherEntry, "another entry"},
              {LetGo::CloseAccepted, "close accepted"},
              {LetGo::Destruction, "destruction"}};
  for (const auto& w : ways) {
    for (const History& h : histories) {
      SCOPED_TRACE(std::string(w.name) + " / " + h.name);
      panel.restart();
      panel.choosePort(3);
      h.run(panel);
      std::vector<std::string> sofar = this->writes();
      // An owed stop is retried every so often while the port stays open; on a slow machine
      // the retry may come before the letting go, which then has nothing left to add.
      if (h.owed && sofar.size() == h.written.size() + 1 && sofar.back() == "5\n") sofar.pop_back();
      ASSERT_EQ(sofar, h.written);
      std::vector<std::string> expected = h.written;
      if (h.stops) expected.push_back("5\n");
      switch (w.way) {
        case LetGo::AnotherEntry:
          panel.choosePort(4);
          break;
        case LetGo::CloseAccepted:
          panel.close();
          panel.loopGoesOn();
          break;
        case LetGo::Destruction:
          panel.destroyTheScheme();
          break;
      }
      EXPECT_EQ(this->writes(), expected);
      if (h.stops) {
        // On the old port, before it is closed.
        std::vector<std::string> log = this->log();
        auto stop = std::find(log.rbegin(), log.rend(), "write 1 5\n");
        auto closed = std::find(log.begin(), log.end(), "close 1");
        ASSERT_NE(stop, log.rend());
        EXPECT_LT(stop.base() - 1, closed);
      }
      if (panel.schemeExists() && h.stops) {
        // While the window lives, the stop took the road of every command: the echo shows it.
        EXPECT_EQ(panel.echo(), "5\n");
      }
      if (panel.schemeExists()) {
        // Nothing more at the end.
        std::size_t before = this->writes().size();
        panel.destroyTheScheme();
        EXPECT_EQ(this->writes().size(), before);
      }
      EXPECT_TRUE(panel.fake().misuse.empty());
    }
  }
}

REGISTER_TYPED_TEST_SUITE_P(
    NetworkCases, EveryButtonWithEveryMouseButtonWritesItsCommandThenStop,
    BeforeAnyPortIsChosenPressesOnlyEcho, EveryMouseButtonsReleaseStopsWhereverThePointerIsThen,
    OtherMouseInputAndTheKeyboardWriteNothing, HoldingWritesThePressOnceAndMouseUpsAreIndependent,
    TheSelectionEventComesFromThePostedEventNotFromTheNotification, ChoosingPortsReopensEveryTime,
    EveryChoiceReopensThePortTheChosenEntryIncluded,
    ChoosingAnotherPortWhileMovingStopsTheOldOneFirst,
    TypedEchoTextGoesNowhereAndTheNextCommandReplacesItKeepingTheCaret,
    BlueWhenTheCommandWentOutWholeRedOtherwise, AStopSentWhenLettingGoShowsInTheEchoWithItsOutcome,
    TheTooltipSaysWhyUntilThePortOpensOrACommandGoesOutWhole,
    LosingTheFocusWhileHeldStopsAtOnceAndTheLaterReleaseAddsNothing,
    OrdinaryPressAndReleaseStopOnlyOnce,
    CloseWhileHeldStopsBeforeTheGateClosesAndNothingIsSentAfterwards,
    AfterTheCloseIsAcceptedNothingIsSent,
    EachWayOfLettingGoStopsAChassisThatMayBeMovingAndOnlyThat);

}  // namespace testsupport
