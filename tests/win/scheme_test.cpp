// The command network of the running panel: real mouse messages on the real button windows,
// and the exact writes and echo text they cause.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "elements/win/text.h"
#include "tests/support/panel_test.h"

namespace paneltest {
namespace {

using elements::link;
using elements::THI_Event;
using Strings = std::vector<std::string>;

using SchemeTest = PanelTest<EchoWatchingDevice>;

TEST_F(SchemeTest, LinkTableAsData) {
  TClassMainForm_20978D0& s = *scheme;
  struct Row {
    const char* what;
    const elements::LinkSlot& actual;
    elements::LinkSlot expected;
  };
  const Row rows[] = {
      {"1", s.ForwardButton->onMouseDown, link<&THIStrCat::doConcatenate>(*s.ForwardCmd, 0)},
      {"2", s.BackButton->onMouseDown, link<&THIStrCat::doConcatenate>(*s.BackCmd, 0)},
      {"3", s.RightButton->onMouseDown, link<&THIStrCat::doConcatenate>(*s.RightCmd, 0)},
      {"4", s.LeftButton->onMouseDown, link<&THIStrCat::doConcatenate>(*s.LeftCmd, 0)},
      {"5", s.SpeedButton->onMouseDown, link<&THIStrCat::doConcatenate>(*s.SpeedCmd, 0)},
      {"6", s.ForwardButton->onMouseUp, link<&THIHub::doInput>(*s.ReleaseHub, 0)},
      {"7", s.BackButton->onMouseUp, link<&THIHub::doInput>(*s.ReleaseHub, 2)},
      {"8", s.RightButton->onMouseUp, link<&THIHub::doInput>(*s.ReleaseHub, 3)},
      {"9", s.LeftButton->onMouseUp, link<&THIHub::doInput>(*s.ReleaseHub, 4)},
      {"10", s.SpeedButton->onMouseUp, link<&THIHub::doInput>(*s.ReleaseHub, 5)},
      {"11", s.ReleaseHub->onOutput.at(0), link<&THIStrCat::doConcatenate>(*s.StopCmd, 0)},
      {"12", s.StopCmd->onResult, link<&THIHub::doInput>(*s.SendHub, 0)},
      {"13", s.ForwardCmd->onResult, link<&THIHub::doInput>(*s.SendHub, 1)},
      {"14", s.BackCmd->onResult, link<&THIHub::doInput>(*s.SendHub, 3)},
      {"15", s.RightCmd->onResult, link<&THIHub::doInput>(*s.SendHub, 4)},
      {"16", s.LeftCmd->onResult, link<&THIHub::doInput>(*s.SendHub, 5)},
      {"17", s.SpeedCmd->onResult, link<&THIHub::doInput>(*s.SendHub, 6)},
      {"18", s.SendHub->onOutput.at(0), link<&THIHub::doInput>(*s.OutputHub, 0)},
      {"19", s.OutputHub->onOutput.at(0), link<&THICOM::writeText>(*s.ComPort, 3)},
      {"20", s.OutputHub->onOutput.at(1), link<&THIEdit::doText>(*s.CommandEcho, 1)},
      {"21", s.PortList->onSelect, link<&THICOM::reopenPort>(*s.ComPort, 0)},
      {"22", s.ComPort->portReadLink,
       elements::readLink<&THIComboBox::doCurrentIndex>(*s.PortList, 2)},
      // The honest echo: how much of each command went out.
      {"written", s.ComPort->writtenLink, link<&THIEdit::doWritten>(*s.CommandEcho, 0)},
      // Why the port is closed or a command did not go out: the echo's tooltip.
      {"reason", s.ComPort->onReason, link<&THIEdit::doHint>(*s.CommandEcho, 2)},
      // The stop before letting go of a moving port takes the road of a release, on the hub
      // index that no button uses.
      {"stop needed", s.ComPort->onStopNeeded, link<&THIHub::doInput>(*s.ReleaseHub, 1)},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.actual.target, r.expected.target) << "link " << r.what;
    EXPECT_EQ(r.actual.method, r.expected.method) << "link " << r.what;
    EXPECT_EQ(r.actual.index, r.expected.index) << "link " << r.what;
  }
  // The stop before letting go at a close or the session's end, and at a runtime error.
  elements::Hook beforeLettingGo = elements::hook<&THICOM::stopBeforeLettingGo>(*s.ComPort);
  EXPECT_EQ(s.MainForm->beforeLettingGo.target, beforeLettingGo.target);
  EXPECT_EQ(s.MainForm->beforeLettingGo.method, beforeLettingGo.method);
  elements::Hook onRuntimeError = elements::hook<&THICOM::stopIfMoving>(*s.ComPort);
  EXPECT_EQ(s.stopOnRuntimeError.target, onRuntimeError.target);
  EXPECT_EQ(s.stopOnRuntimeError.method, onRuntimeError.method);
  EXPECT_EQ(s.SendHub->outputCount(), 1);
  EXPECT_EQ(s.ReleaseHub->outputCount(), 1);
  EXPECT_EQ(s.OutputHub->outputCount(), 2);
  // Everything else stays unlinked.
  for (const THIButton* b : {s.ForwardButton.get(), s.BackButton.get(), s.RightButton.get(),
                             s.LeftButton.get(), s.SpeedButton.get()}) {
    EXPECT_FALSE(b->onClick.connected());
    EXPECT_FALSE(b->onDblClick.connected());
  }
  EXPECT_FALSE(s.ComPort->baudReadLink.connected());
  EXPECT_FALSE(s.MainForm->onClose.connected());
  EXPECT_FALSE(s.MainForm->closeQueryReadLink.connected());
  EXPECT_FALSE(s.CommandEcho->onChange.connected());
  for (const THIStrCat* c : {s.StopCmd.get(), s.ForwardCmd.get(), s.BackCmd.get()}) {
    EXPECT_FALSE(c->firstPartReadLink.connected());
    EXPECT_FALSE(c->secondPartReadLink.connected());
  }
}

TEST_F(SchemeTest, EveryButtonWithEveryMouseButtonWritesItsCommandThenStop) {
  start();
  choosePort(3);
  ASSERT_EQ(opens(), Strings{"\\\\.\\Com3"});
  const struct {
    Ctl button;
    const char* press;
  } buttons[] = {{Ctl::ForwardButton, "1\n"},
                 {Ctl::BackButton, "2\n"},
                 {Ctl::RightButton, "3\n"},
                 {Ctl::LeftButton, "4\n"},
                 {Ctl::SpeedButton, "6\n"}};
  const struct {
    UINT down, up;
  } mouseButtons[] = {{WM_LBUTTONDOWN, WM_LBUTTONUP},
                      {WM_RBUTTONDOWN, WM_RBUTTONUP},
                      {WM_MBUTTONDOWN, WM_MBUTTONUP}};
  Strings expected;
  for (const auto& b : buttons) {
    for (const auto& m : mouseButtons) {
      HWND h = hwndOf(b.button);
      mouse(h, m.down);
      expected.push_back(b.press);
      EXPECT_EQ(writes(), expected) << nameOf(b.button) << " down " << m.down;
      EXPECT_EQ(echoText(), elements::win::widen1251(b.press)) << nameOf(b.button);
      mouse(h, m.up);
      expected.push_back("5\n");
      EXPECT_EQ(writes(), expected) << nameOf(b.button) << " up " << m.up;
      EXPECT_EQ(echoText(), L"5\n") << nameOf(b.button);
    }
  }
  // The serial write always comes first: at each write the echo still shows the previous one.
  ASSERT_EQ(device.echoAtWrite.size(), expected.size());
  EXPECT_EQ(device.echoAtWrite[0], L"");
  for (std::size_t i = 1; i < expected.size(); ++i)
    EXPECT_EQ(device.echoAtWrite[i], elements::win::widen1251(expected[i - 1])) << i;
  EXPECT_TRUE(device.misuse.empty());
}

TEST_F(SchemeTest, BeforeAnyPortIsChosenPressesOnlyEcho) {
  start();
  EXPECT_EQ(echoText(), L"");
  mouse(hwndOf(Ctl::BackButton), WM_LBUTTONDOWN);
  EXPECT_EQ(echoText(), L"2\n");
  mouse(hwndOf(Ctl::BackButton), WM_LBUTTONUP);
  EXPECT_EQ(echoText(), L"5\n");
  EXPECT_TRUE(device.calls.empty());
}

TEST_F(SchemeTest, OtherMouseInputAndKeyboardClicksWriteNothing) {
  start();
  choosePort(3);
  HWND fwd = hwndOf(Ctl::ForwardButton);
  SendMessageW(fwd, WM_XBUTTONDOWN, MAKEWPARAM(MK_XBUTTON1, XBUTTON1), MAKELPARAM(5, 5));
  SendMessageW(fwd, WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON1), MAKELPARAM(5, 5));
  SendMessageW(fwd, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(5, 5));
  SendMessageW(fwd, WM_MOUSEMOVE, 0, MAKELPARAM(6, 6));
  pump();
  // A click made with the keyboard: space on the focused button.
  SetFocus(fwd);
  SendMessageW(fwd, WM_KEYDOWN, VK_SPACE, 0x00390001);
  SendMessageW(fwd, WM_KEYUP, VK_SPACE, 0xC0390001);
  pump();
  EXPECT_EQ(writes(), Strings{});
  EXPECT_EQ(echoText(), L"");
}

TEST_F(SchemeTest, DoubleClickPressWritesNothingButItsReleaseStops) {
  start();
  choosePort(3);
  HWND fwd = hwndOf(Ctl::ForwardButton);
  mouse(fwd, WM_LBUTTONDOWN);
  mouse(fwd, WM_LBUTTONUP);
  mouse(fwd, WM_LBUTTONDBLCLK);
  mouse(fwd, WM_LBUTTONUP);
  EXPECT_EQ(writes(), (Strings{"1\n", "5\n", "5\n"}));
}

TEST_F(SchemeTest, HoldingWritesThePressOnce) {
  start();
  choosePort(3);
  HWND fwd = hwndOf(Ctl::ForwardButton);
  mouse(fwd, WM_LBUTTONDOWN);
  for (int i = 0; i < 5; ++i) {
    SendMessageW(fwd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(10 + i, 10));
    pump();
  }
  EXPECT_EQ(writes(), Strings{"1\n"});
  mouse(fwd, WM_LBUTTONUP);
  EXPECT_EQ(writes(), (Strings{"1\n", "5\n"}));
}

TEST_F(SchemeTest, MouseUpsAreIndependentOfEachOther) {
  start();
  choosePort(3);
  HWND right = hwndOf(Ctl::RightButton);
  mouse(right, WM_LBUTTONDOWN);
  mouse(right, WM_RBUTTONDOWN);
  mouse(right, WM_RBUTTONUP);
  mouse(right, WM_LBUTTONUP);
  // A release on a button that was never pressed still stops.
  mouse(hwndOf(Ctl::SpeedButton), WM_MBUTTONUP);
  EXPECT_EQ(writes(), (Strings{"3\n", "3\n", "5\n", "5\n", "5\n"}));
}

TEST_F(SchemeTest, SelectionEventComesFromThePostedMessage) {
  start();
  SendMessageW(hwndOf(Ctl::PortList), CB_SETCURSEL, 12, 0);
  SendMessageW(mainWindow(), WM_COMMAND,
               MAKEWPARAM(GetDlgCtrlID(hwndOf(Ctl::PortList)), CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(hwndOf(Ctl::PortList)));
  EXPECT_TRUE(device.calls.empty()) << "fired inside the notification";
  pump();
  EXPECT_EQ(opens(), Strings{"\\\\.\\Com12"});
}

TEST_F(SchemeTest, ChoosingPortsReopensEveryTime) {
  start();
  choosePort(20);
  choosePort(20);
  choosePort(0);
  EXPECT_EQ(opens(), (Strings{"\\\\.\\Com20", "\\\\.\\Com20", "\\\\.\\Com0"}));
  // Each open was preceded by the close of the port open before it.
  Strings log = device.log();
  EXPECT_EQ(log.front(), "open \\\\.\\Com20 -> 1");
  EXPECT_NE(std::find(log.begin(), log.end(), "close 1"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "close 2"), log.end());
  EXPECT_TRUE(device.misuse.empty());
}

TEST_F(SchemeTest, TypedEchoTextGoesNowhereAndIsReplaced) {
  start();
  choosePort(3);
  HWND echo = hwndOf(Ctl::CommandEcho);
  SetFocus(echo);
  for (wchar_t c : std::wstring(L"abc"))
    SendMessageW(echo, WM_CHAR, c, 1);
  pump();
  EXPECT_EQ(echoText(), L"abc");
  EXPECT_EQ(writes(), Strings{});
  // The caret stays at its position when a command replaces the text.
  SendMessageW(echo, EM_SETSEL, 1, 1);
  mouse(hwndOf(Ctl::LeftButton), WM_LBUTTONDOWN);
  EXPECT_EQ(echoText(), L"4\n");
  DWORD start = 0, end = 0;
  SendMessageW(echo, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 1u);
  mouse(hwndOf(Ctl::LeftButton), WM_LBUTTONUP);
  EXPECT_EQ(writes(), (Strings{"4\n", "5\n"}));
}

TEST_F(SchemeTest, NothingIsSentWhileTheSchemeIsBuilt) {
  // Built but not started: the gate is still closed, whatever the windows report.
  EXPECT_TRUE(device.calls.empty());
  EXPECT_FALSE(IsWindowVisible(mainWindow()));
  mouse(hwndOf(Ctl::ForwardButton), WM_LBUTTONDOWN);
  mouse(hwndOf(Ctl::ForwardButton), WM_LBUTTONUP);
  choosePort(3);
  EXPECT_TRUE(device.calls.empty());
  EXPECT_EQ(echoText(), L"");
}

TEST_F(SchemeTest, StartShowsTheWindowAtItsPlace) {
  start();
  EXPECT_TRUE(IsWindowVisible(mainWindow()));
  RECT r{};
  GetWindowRect(mainWindow(), &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right - r.left, 344);
  EXPECT_EQ(r.bottom - r.top, 702);
}

TEST_F(SchemeTest, AfterTheCloseIsAcceptedNothingIsSent) {
  start();
  choosePort(3);
  mouse(hwndOf(Ctl::ForwardButton), WM_LBUTTONDOWN);
  mouse(hwndOf(Ctl::ForwardButton), WM_LBUTTONUP);
  SendMessageW(mainWindow(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(scheme->MainForm->closeAccepted());
  EXPECT_FALSE(elements::runtime().gateOpen());
  EXPECT_TRUE(IsWindow(mainWindow())) << "the close itself destroys no window";
  EXPECT_FALSE(pump()) << "the close posts the quit message";
  mouse(hwndOf(Ctl::BackButton), WM_LBUTTONDOWN);
  mouse(hwndOf(Ctl::BackButton), WM_LBUTTONUP);
  choosePort(5);
  // Stopped already: the close adds nothing.
  EXPECT_EQ(writes(), (Strings{"1\n", "5\n"}));
  EXPECT_EQ(opens(), Strings{"\\\\.\\Com3"});
  EXPECT_EQ(echoText(), L"5\n");
}

std::vector<std::string>* destroyed;

TEST_F(SchemeTest, DestructionRunsInReverseCreationOrderAndClosesThePort) {
  start();
  choosePort(3);
  std::vector<std::string> order;
  destroyed = &order;
  TClassMainForm_20978D0::destructionWatcher = [](const char* name) { destroyed->push_back(name); };
  destroy();
  TClassMainForm_20978D0::destructionWatcher = nullptr;
  EXPECT_EQ(order, (Strings{"CommandLabel", "SpeedCmd", "SpeedButton", "LeftCmd", "LeftButton",
                            "RightCmd", "RightButton", "BackCmd", "BackButton", "ForwardCmd",
                            "OutputHub", "StopCmd", "ReleaseHub", "CommandEcho", "ForwardButton",
                            "PortList", "SendHub", "ComPort", "MainForm"}));
  EXPECT_EQ(device.callsOf(serial::FakeSerialDevice::Op::Close).size(), 1u);
  EXPECT_EQ(device.heldCount(), 0u);
}

// The panel never lets go of a moving chassis.

TEST_F(SchemeTest, CloseWhileHeldStopsBeforeTheGateCloses) {
  start();
  choosePort(3);
  mouse(hwndOf(Ctl::ForwardButton), WM_LBUTTONDOWN);
  SendMessageW(mainWindow(), WM_CLOSE, 0, 0);
  mouse(hwndOf(Ctl::ForwardButton), WM_LBUTTONUP);
  EXPECT_EQ(writes(), (Strings{"1\n", "5\n"}));
}

TEST_F(SchemeTest, ChoosingAnotherPortWhileMovingStopsTheOldOneFirst) {
  start();
  choosePort(3);
  mouse(hwndOf(Ctl::SpeedButton), WM_RBUTTONDOWN);
  choosePort(4);
  Strings log = device.log();
  auto stop = std::find(log.begin(), log.end(), "write 1 5\n");
  auto close = std::find(log.begin(), log.end(), "close 1");
  auto open = std::find(log.begin(), log.end(), "open \\\\.\\Com4 -> 2");
  ASSERT_NE(stop, log.end());
  EXPECT_LT(stop, close);
  EXPECT_LT(close, open);
  // The next release goes to the new port; the old one heard nothing more.
  mouse(hwndOf(Ctl::SpeedButton), WM_RBUTTONUP);
  EXPECT_EQ(log.size() + 1, device.log().size());
  EXPECT_EQ(device.log().back(), "write 2 5\n");
}

TEST_F(SchemeTest, LostReleaseIsReported) {
  start();
  choosePort(3);
  HWND fwd = hwndOf(Ctl::ForwardButton);
  struct Case {
    const char* name;
    UINT down;
    void (*lose)(HWND mainWindow);
  };
  const Case cases[] = {
      {"capture taken away", WM_LBUTTONDOWN,
       [](HWND main) {
         SetCapture(main);
         ReleaseCapture();
       }},
      {"capture released", WM_LBUTTONDOWN, [](HWND) { ReleaseCapture(); }},
      {"capture taken away, right button", WM_RBUTTONDOWN,
       [](HWND main) {
         SetCapture(main);
         ReleaseCapture();
       }},
      {"capture released, middle button", WM_MBUTTONDOWN, [](HWND) { ReleaseCapture(); }},
      {"app deactivated, right button", WM_RBUTTONDOWN,
       [](HWND main) { SendMessageW(main, WM_ACTIVATEAPP, FALSE, 0); }},
      {"app deactivated, middle button", WM_MBUTTONDOWN,
       [](HWND main) { SendMessageW(main, WM_ACTIVATEAPP, FALSE, 0); }},
  };
  Strings expected;
  for (const Case& c : cases) {
    mouse(fwd, c.down);
    expected.push_back("1\n");
    c.lose(mainWindow());
    pump();
    expected.push_back("5\n");
    EXPECT_EQ(writes(), expected) << c.name;
    // Once reported, nothing more is reported for the same press.
    SendMessageW(mainWindow(), WM_ACTIVATEAPP, FALSE, 0);
    pump();
    EXPECT_EQ(writes(), expected) << c.name;
  }
}

TEST_F(SchemeTest, OrdinaryPressAndReleaseStopOnlyOnce) {
  start();
  choosePort(3);
  HWND back = hwndOf(Ctl::BackButton);
  for (UINT down : {WM_LBUTTONDOWN, WM_RBUTTONDOWN}) {
    mouse(back, down);
    mouse(back, down + 1);
  }
  SendMessageW(mainWindow(), WM_ACTIVATEAPP, FALSE, 0);
  choosePort(5);
  SendMessageW(mainWindow(), WM_CLOSE, 0, 0);
  pump();
  EXPECT_EQ(writes(), (Strings{"2\n", "5\n", "2\n", "5\n"}));
}

// ---- the release of any mouse button reaches the button it was pressed on ----------------

// A screen point of a window: its centre, or a point of its client area.
POINT centreOf(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}
POINT clientPoint(HWND h, int x, int y) {
  POINT p{x, y};
  ClientToScreen(h, &p);
  return p;
}

class RealMouseTest : public SchemeTest {
 protected:
  // Real input: the pointer moves to `p` and the button goes down or up there, in one input
  // event as a mouse reports it; the window system routes the message (to the window under the
  // pointer, or to the capture).
  void mouseAt(POINT p, DWORD flags) {
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = MulDiv(p.x, 65535, w - 1);
    in.mi.dy = MulDiv(p.y, 65535, h - 1);
    in.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    ASSERT_EQ(SendInput(1, &in, sizeof in), 1u);
  }
  // Pumps until `count` writes have been made, or a generous while has passed.
  void pumpUntilWrites(std::size_t count) {
    for (int i = 0; i < 200 && writes().size() < count; ++i) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 25, QS_ALLINPUT);
      pump();
    }
    pump();
  }
};

TEST_F(RealMouseTest, EveryMouseButtonsReleaseStopsWhereverThePointerIsThen) {
  start();
  choosePort(3);
  SetForegroundWindow(mainWindow());
  pump();
  enum Where { OnTheButton, PanelBackground, Label, OutsideThePanel };
  struct Step {
    bool down;
    int button;  // 0 left, 1 right, 2 middle
    Where where;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"right, released on the button", {{true, 1, OnTheButton}, {false, 1, OnTheButton}}},
      {"right, released on the background", {{true, 1, OnTheButton}, {false, 1, PanelBackground}}},
      {"right, released on the label", {{true, 1, OnTheButton}, {false, 1, Label}}},
      {"right, released outside the panel", {{true, 1, OnTheButton}, {false, 1, OutsideThePanel}}},
      {"middle, released on the button", {{true, 2, OnTheButton}, {false, 2, OnTheButton}}},
      {"middle, released on the background", {{true, 2, OnTheButton}, {false, 2, PanelBackground}}},
      {"middle, released outside the panel", {{true, 2, OnTheButton}, {false, 2, OutsideThePanel}}},
      {"left, released outside the panel", {{true, 0, OnTheButton}, {false, 0, OutsideThePanel}}},
      // The BUTTON class lets the capture go on the left release: the right button, still down,
      // must keep getting its own.
      {"left and right, left let go first",
       {{true, 0, OnTheButton},
        {true, 1, OnTheButton},
        {false, 0, OutsideThePanel},
        {false, 1, PanelBackground}}},
      {"right and left, right let go first",
       {{true, 1, OnTheButton},
        {true, 0, OnTheButton},
        {false, 1, OutsideThePanel},
        {false, 0, Label}}},
      {"middle and right, both let go off the button",
       {{true, 2, OnTheButton},
        {true, 1, OnTheButton},
        {false, 2, Label},
        {false, 1, OutsideThePanel}}},
  };
  const DWORD downFlags[] = {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_MIDDLEDOWN};
  const DWORD upFlags[] = {MOUSEEVENTF_LEFTUP, MOUSEEVENTF_RIGHTUP, MOUSEEVENTF_MIDDLEUP};
  RECT panel{};
  GetWindowRect(mainWindow(), &panel);
  Strings expected;
  std::size_t next = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A different button each time: two quick presses on one would be a double-click.
    std::size_t b = next++ % 5;
    HWND button = hwndOf(kButtons[b]);
    for (const Step& step : c.steps) {
      POINT at = step.where == OnTheButton       ? centreOf(button)
                 : step.where == PanelBackground ? clientPoint(mainWindow(), 10, 600)
                 : step.where == Label           ? centreOf(hwndOf(Ctl::CommandLabel))
                                                 : POINT{panel.right + 100, panel.top + 300};
      mouseAt(at, step.down ? downFlags[step.button] : upFlags[step.button]);
      expected.push_back(step.down ? pressCommand(kButtons[b]) : "5\n");
      pumpUntilWrites(expected.size());
      EXPECT_EQ(writes(), expected);
    }
    EXPECT_EQ(echoText(), L"5\n");
    EXPECT_EQ(GetCapture(), nullptr) << "the capture ends with the last release";
    EXPECT_FALSE(buttonOf(kButtons[b])->held());
  }
}

TEST_F(SchemeTest, TheButtonKeepsTheCaptureWhileAnyOfItsMouseButtonsIsDown) {
  start();
  choosePort(3);
  HWND fwd = hwndOf(Ctl::ForwardButton);
  // Releases go where the window system sends them while the capture is held: to GetCapture().
  auto release = [&](UINT msg) {
    HWND to = GetCapture();
    EXPECT_EQ(to, fwd);
    SendMessageW(to ? to : mainWindow(), msg, 0, MAKELPARAM(500, 500));
    pump();
  };
  mouse(fwd, WM_RBUTTONDOWN);
  EXPECT_EQ(GetCapture(), fwd) << "a right press takes the capture";
  mouse(fwd, WM_LBUTTONDOWN);
  release(WM_LBUTTONUP);
  EXPECT_EQ(GetCapture(), fwd) << "the left release must not end the right button's capture";
  release(WM_RBUTTONUP);
  EXPECT_EQ(GetCapture(), nullptr);
  mouse(fwd, WM_MBUTTONDOWN);
  mouse(fwd, WM_LBUTTONDOWN);
  release(WM_MBUTTONUP);
  EXPECT_EQ(GetCapture(), fwd) << "the left button still holds it";
  release(WM_LBUTTONUP);
  EXPECT_EQ(GetCapture(), nullptr);
  // Exactly one command per press and one stop per release; no lost-release stop on the way.
  EXPECT_EQ(writes(), (Strings{"1\n", "1\n", "5\n", "5\n", "1\n", "1\n", "5\n", "5\n"}));
  // The fourth and fifth buttons take no capture and write nothing.
  SendMessageW(fwd, WM_XBUTTONDOWN, MAKEWPARAM(MK_XBUTTON1, XBUTTON1), MAKELPARAM(5, 5));
  EXPECT_EQ(GetCapture(), nullptr);
  SendMessageW(fwd, WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON1), MAKELPARAM(5, 5));
  pump();
  EXPECT_EQ(writes().size(), 8u);
}

// ---- letting go of the port: a stop counts only when it went out whole ---------------------

enum class LetGo { AnotherEntry, CloseAccepted, Destruction };

struct RetryHistory {
  const char* name;
  void (*run)(SchemeTest&, HWND button);
  Strings written;  // what the history itself wrote
  bool stops;       // whether letting go adds a stop
};

class RetryTest : public SchemeTest {
 public:
  void press(HWND b, UINT msg) { mouse(b, msg); }
  serial::FakeSerialDevice& fake() { return device; }
};

TEST_F(RetryTest, EachWayOfLettingGoStopsAChassisThatMayBeMovingAndOnlyThat) {
  const RetryHistory histories[] = {
      {"ordinary press and release",
       [](SchemeTest& t, HWND b) {
         static_cast<RetryTest&>(t).press(b, WM_LBUTTONDOWN);
         static_cast<RetryTest&>(t).press(b, WM_LBUTTONUP);
       },
       {"1\n", "5\n"},
       false},
      {"the stop failed",
       [](SchemeTest& t, HWND b) {
         auto& r = static_cast<RetryTest&>(t);
         r.press(b, WM_RBUTTONDOWN);
         r.fake().failWrite = true;
         r.press(b, WM_RBUTTONUP);
         r.fake().failWrite = false;
       },
       {"1\n", "5\n"},
       true},
      {"the press failed, still held",
       [](SchemeTest& t, HWND b) {
         auto& r = static_cast<RetryTest&>(t);
         r.fake().failWrite = true;
         r.press(b, WM_LBUTTONDOWN);
         r.fake().failWrite = false;
       },
       {"1\n"},
       true},
      {"the stop went out in part",
       [](SchemeTest& t, HWND b) {
         auto& r = static_cast<RetryTest&>(t);
         r.press(b, WM_MBUTTONDOWN);
         r.fake().reportedWritten = 1u;
         r.press(b, WM_MBUTTONUP);
         r.fake().reportedWritten.reset();
       },
       {"1\n", "5\n"},
       true},
  };
  const struct {
    LetGo way;
    const char* name;
  } ways[] = {{LetGo::AnotherEntry, "another entry"},
              {LetGo::CloseAccepted, "close accepted"},
              {LetGo::Destruction, "destruction"}};
  for (const auto& w : ways) {
    for (const RetryHistory& h : histories) {
      SCOPED_TRACE(std::string(w.name) + " / " + h.name);
      TearDown();
      renewDevice();
      SetUp();
      start();
      choosePort(3);
      HWND fwd = hwndOf(Ctl::ForwardButton);
      h.run(*this, fwd);
      ASSERT_EQ(writes(), h.written);
      Strings expected = h.written;
      if (h.stops) expected.push_back("5\n");
      switch (w.way) {
        case LetGo::AnotherEntry:
          choosePort(4);
          break;
        case LetGo::CloseAccepted:
          SendMessageW(mainWindow(), WM_CLOSE, 0, 0);
          pump();
          break;
        case LetGo::Destruction:
          destroy();
          break;
      }
      EXPECT_EQ(writes(), expected);
      if (h.stops) {
        // On the old port, before it is closed.
        Strings log = device.log();
        auto stop = std::find(log.rbegin(), log.rend(), "write 1 5\n");
        auto closed = std::find(log.begin(), log.end(), "close 1");
        ASSERT_NE(stop, log.rend());
        EXPECT_LT(stop.base() - 1, closed);
      }
      if (scheme && h.stops) {
        // While the window lives, the stop took the road of every command: the echo shows it.
        EXPECT_EQ(echoText(), L"5\n");
      }
      if (scheme) {
        // Nothing more at the end.
        std::size_t before = writes().size();
        destroy();
        EXPECT_EQ(writes().size(), before);
      }
      EXPECT_TRUE(device.misuse.empty());
    }
  }
}

// ---- the echo tells whether the command went out -------------------------------------------

constexpr COLORREF kBlueText = kEchoSentColour;
constexpr COLORREF kRedText = kEchoUnsentColour;

class EchoColourTest : public SchemeTest {
 public:
  // Reached from the table's plain lambdas.
  using SchemeTest::choosePort;
  using SchemeTest::device;
};

TEST_F(EchoColourTest, BlueWhenTheCommandWentOutWholeRedOtherwise) {
  start();
  HWND back = hwndOf(Ctl::BackButton);
  EXPECT_EQ(echoColour(), kBlueText) << "empty at start, in the font colour";
  struct Case {
    const char* name;
    void (*arrange)(EchoColourTest&);
    COLORREF colour;
  };
  const Case cases[] = {
      {"no port chosen yet", [](EchoColourTest&) {}, kRedText},
      {"port open, written whole", [](EchoColourTest& t) { t.choosePort(3); }, kBlueText},
      {"the write failed", [](EchoColourTest& t) { t.device.failWrite = true; }, kRedText},
      {"the write went out in part", [](EchoColourTest& t) { t.device.reportedWritten = 1u; },
       kRedText},
      {"whole again", [](EchoColourTest&) {}, kBlueText},
      {"the port failed to open",
       [](EchoColourTest& t) {
         t.device.failOpen = true;
         t.choosePort(5);
       },
       kRedText},
      {"the no-port entry",
       [](EchoColourTest& t) {
         t.device.absentDevices.insert("\\\\.\\Com0");
         t.choosePort(0);
       },
       kRedText},
      {"open again", [](EchoColourTest& t) { t.choosePort(7); }, kBlueText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device.failWrite = false;
    device.failOpen = false;
    device.reportedWritten.reset();
    c.arrange(*this);
    mouse(back, WM_LBUTTONDOWN);
    EXPECT_EQ(echoText(), L"2\n");
    EXPECT_EQ(echoColour(), c.colour) << "press";
    mouse(back, WM_LBUTTONUP);
    EXPECT_EQ(echoText(), L"5\n");
    EXPECT_EQ(echoColour(), c.colour) << "release";
  }
  // The field stays an ordinary edit: editable, and typing into it sends nothing.
  EXPECT_FALSE(GetWindowLongPtrW(hwndOf(Ctl::CommandEcho), GWL_STYLE) & ES_READONLY);
}

TEST_F(EchoColourTest, AStopSentWhenLettingGoShowsInTheEchoWithItsOutcome) {
  start();
  choosePort(3);
  HWND speed = hwndOf(Ctl::SpeedButton);
  for (bool lineDead : {false, true}) {
    SCOPED_TRACE(lineDead ? "the stop fails" : "the stop goes out");
    mouse(speed, WM_LBUTTONDOWN);
    ASSERT_EQ(echoText(), L"6\n");
    device.failWrite = lineDead;
    choosePort(lineDead ? 3 : 4);  // the same entry again or another: every choice lets go first
    device.failWrite = false;
    EXPECT_EQ(echoText(), L"5\n");
    EXPECT_EQ(echoColour(), lineDead ? kRedText : kBlueText);
    mouse(speed, WM_LBUTTONUP);
  }
}

}  // namespace
}  // namespace paneltest
