// A finger on the running panel under Win32: the windows' answers to the system's gesture
// question, and the shared touch cases (tests/support/touch_cases.h) over real input made the
// way Windows makes it from a touch.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/window/touch.h"
#include "tests/win/panel_test.h"
#include "tests/support/touch_cases.h"

namespace paneltest {
namespace {

using testsupport::LiftAt;
using Strings = std::vector<std::string>;

// The documented values (tpcshrd.h).
constexpr UINT kGestureQuery = 0x02CC;  // WM_TABLET_QUERYSYSTEMGESTURESTATUS
constexpr DWORD kPressAndHold = 0x00000001, kPenTapFeedback = 0x00000008,
                kPenBarrelFeedback = 0x00000010, kFlicks = 0x00010000;
constexpr wchar_t kProperty[] = L"MicrosoftTabletPenServiceProperty";
// The extra information of a mouse message made from a touch: the pen-or-touch signature, the
// touch bit and the contact.
constexpr ULONG_PTR kTouchSignature = 0xFF515780;

using TouchWindows = PanelTest<FakeSerialDevice>;

// Whatever the system asks or reads, the five buttons and the main window turn off what would
// keep a finger's press waiting or make it into something else. The list and the echo field keep
// the system's gestures (a held finger there is a right click, their context menu).
TEST_F(TouchWindows, TheButtonsAndTheWindowTurnOffPressAndHoldAndFlicks) {
  start();
  struct Row {
    std::string name;
    HWND window;
    bool optsOut;
  };
  std::vector<Row> rows = {{"MainForm", mainWindow(), true},
                           {"PortList", hwndOf(Ctl::PortList), false},
                           {"CommandEcho", hwndOf(Ctl::CommandEcho), false}};
  for (Ctl c : kButtons)
    rows.push_back({nameOf(c), hwndOf(c), true});
  const DWORD off = kPressAndHold | kPenTapFeedback | kPenBarrelFeedback | kFlicks;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto answer = static_cast<DWORD>(SendMessageW(r.window, kGestureQuery, 0, MAKELPARAM(5, 5)));
    auto property = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(GetPropW(r.window, kProperty)));
    if (r.optsOut) {
      EXPECT_EQ(answer & off, off) << std::hex << answer;
      EXPECT_EQ(property, answer) << "the property says what the answer says";
    } else {
      EXPECT_EQ(answer & kPressAndHold, 0u);
      EXPECT_EQ(property, 0u);
    }
  }
}

TEST(TouchOfAMouseMessage, OnlyTheSignatureMakesATouchAndTheLowByteIsItsContact) {
  const struct {
    ULONG_PTR extraInfo;
    int contact;  // -1: a mouse
  } cases[] = {
      {0, -1},
      {kTouchSignature | 3, 0x83},
      {0xFF515701, 0x01},  // a pen
      {static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(0xFF515781))), 0x81},
      {0xFF515600 | 0x83, -1},
      {0x00515783, -1},
      {0x12345678, -1},
  };
  for (const auto& c : cases) {
    auto touch = elements::win::touchOf(c.extraInfo);
    EXPECT_EQ(touch ? static_cast<int>(*touch) : -1, c.contact) << std::hex << c.extraInfo;
  }
}

// The panel with COM 3 open, touched the way Windows touches a window. Before the system decides
// what a finger is, it asks the window under it about its gestures (the query, or the window's
// property). Where press-and-hold is off, the mouse input follows at once: a left press where
// the finger comes down, a left release where it lifts. Elsewhere the system waits, and a finger
// held past the press-and-hold time becomes a right click where it came down, at the lift. The
// input is signed as a touch's, with the finger's contact, in each message's extra information.
class TouchTest : public PanelTest<FakeSerialDevice>, public testsupport::TouchDriver {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    start();
    choosePort(3);
    SetForegroundWindow(mainWindow());
    pump();
  }

  void fingerDown(Ctl c) override {
    // Two taps on one button in quick succession are a double click, as two mouse clicks are.
    DWORD since = GetTickCount() - lastLift_;
    if (c == button_ && since <= GetDoubleClickTime()) Sleep(GetDoubleClickTime() - since + 50);
    button_ = c;
    down_ = centreOf(hwndOf(c));
    HWND target = WindowFromPoint(down_);
    auto answer = static_cast<DWORD>(SendMessageW(target, kGestureQuery, 0, 0));
    auto property = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(GetPropW(target, kProperty)));
    waiting_ = ((answer | property) & kPressAndHold) == 0;
    if (!waiting_) input(down_, MOUSEEVENTF_LEFTDOWN);
    settle();
  }

  void liftAt(LiftAt at) override {
    if (waiting_) {
      input(down_, MOUSEEVENTF_RIGHTDOWN);
      input(down_, MOUSEEVENTF_RIGHTUP);
    } else {
      input(pointAt(at), MOUSEEVENTF_LEFTUP);
    }
    settle();
    lastLift_ = GetTickCount();
  }

  void loseTheFocus() override {
    SendMessageW(mainWindow(), WM_ACTIVATEAPP, FALSE, 0);
    pump();
  }

  Strings sent() const override { return writes(); }

 private:
  static POINT centreOf(HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  POINT pointAt(LiftAt at) const {
    RECT panel{};
    GetWindowRect(mainWindow(), &panel);
    switch (at) {
      case LiftAt::TheButton:
        return down_;
      case LiftAt::AnotherButton:
        return centreOf(hwndOf(button_ == Ctl::SpeedButton ? Ctl::LeftButton : Ctl::SpeedButton));
      case LiftAt::Background: {
        POINT p{10, 600};
        ClientToScreen(mainWindow(), &p);
        return p;
      }
      case LiftAt::OutsideThePanel:
        return {panel.right + 100, panel.top + 300};
    }
    return down_;
  }
  // One input event at `p`, as the system makes it from the finger.
  static void input(POINT p, DWORD flags) {
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = MulDiv(p.x, 65535, w - 1);
    in.mi.dy = MulDiv(p.y, 65535, h - 1);
    in.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    in.mi.dwExtraInfo = kTouchSignature | 1;
    ASSERT_EQ(SendInput(1, &in, sizeof in), 1u);
  }
  // The input is handled, and whatever it caused: until nothing arrives for a while.
  static void settle() {
    for (int quiet = 0, round = 0; quiet < 5 && round < 200; ++round) {
      bool any = MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT) == WAIT_OBJECT_0;
      pump();
      quiet = any ? 0 : quiet + 1;
    }
  }

  Ctl button_ = Ctl::ForwardButton;
  POINT down_{};
  bool waiting_ = false;
  DWORD lastLift_ = 0;
};

}  // namespace
}  // namespace paneltest

namespace testsupport {
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, TouchCases, paneltest::TouchTest);
}  // namespace testsupport
