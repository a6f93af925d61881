// The command network of the running panel under Win32: the shared cases (tests/support/
// network_cases.h) over real mouse input on the real button windows, and what only Win32 shows —
// the link table, a double click, a release with no press before it, the capture and its loss,
// the window at its place, the order of destruction.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/window/text.h"
#include "tests/support/network_cases.h"
#include "tests/win/panel_test.h"

namespace paneltest {
namespace {

using elements::link;
using elements::THI_Event;
using Strings = std::vector<std::string>;
using testsupport::Mouse;
using testsupport::Place;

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
  // The stop before letting go at a close or the session's end, and at a runtime error: the
  // main window's let-go at a fault, whose stop goes straight to the port.
  elements::Hook beforeLettingGo = elements::hook<&THICOM::stopBeforeLettingGo>(*s.ComPort);
  EXPECT_EQ(s.MainForm->beforeLettingGo.target, beforeLettingGo.target);
  EXPECT_EQ(s.MainForm->beforeLettingGo.method, beforeLettingGo.method);
  elements::Hook atThePort = elements::hook<&THICOM::stopIfMoving>(*s.ComPort);
  EXPECT_EQ(s.MainForm->stopAtThePort.target, atThePort.target);
  EXPECT_EQ(s.MainForm->stopAtThePort.method, atThePort.method);
  elements::Hook onRuntimeError = elements::hook<&THIMainForm::letGoAtFault>(*s.MainForm);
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

// ---- the shared command-network cases (tests/support/network_cases.h) -----------------------

// A screen point of a window: its centre.
POINT centreOf(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The panel driven by real mouse input: the pointer moves and a button goes down or up in one
// input event, as a mouse reports it, and the window system routes the message (to the window
// under the pointer, or to the capture). Keys, the list's notification and the close are the
// messages the system sends for them.
class NetworkTest : public SchemeTest, public testsupport::NetworkDriver {
 protected:
  void SetUp() override {
    SchemeTest::SetUp();
    start();
    SetForegroundWindow(mainWindow());
    pump();
    buttonMessages = 0;
    hook_ = SetWindowsHookExW(WH_GETMESSAGE, &countButtonMessages, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook_, nullptr);
  }
  void TearDown() override {
    if (hook_) UnhookWindowsHookEx(hook_);
    hook_ = nullptr;
    SchemeTest::TearDown();
  }

  void press(Ctl c, Mouse b) override {
    // Two presses of one mouse button in quick succession on one window are a double click.
    auto& last = lastPress_[static_cast<int>(b)];
    DWORD since = GetTickCount() - last;
    if (since <= GetDoubleClickTime()) Sleep(GetDoubleClickTime() - since + 50);
    pressed_ = c;
    input(centreOf(hwndOf(c)), kDown[static_cast<int>(b)]);
    last = GetTickCount();
  }
  void release(Mouse b, Place at) override { input(pointAt(at), kUp[static_cast<int>(b)]); }
  void moveOverThePressedButton() override {
    POINT p = centreOf(hwndOf(pressed_));
    for (int i = 0; i < 5; ++i)
      input({p.x - 5 + 2 * i, p.y}, 0);
  }
  void otherMouseInput(Ctl c) override {
    HWND h = hwndOf(c);
    SendMessageW(h, WM_XBUTTONDOWN, MAKEWPARAM(MK_XBUTTON1, XBUTTON1), MAKELPARAM(5, 5));
    SendMessageW(h, WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON1), MAKELPARAM(5, 5));
    SendMessageW(h, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(5, 5));
    SendMessageW(h, WM_MOUSEMOVE, 0, MAKELPARAM(6, 6));
    pump();
  }
  // Space on the focused button is the keyboard's click.
  void keyboardClick(Ctl c) override {
    HWND h = hwndOf(c);
    SetFocus(h);
    SendMessageW(h, WM_KEYDOWN, VK_SPACE, 0x00390001);
    SendMessageW(h, WM_KEYUP, VK_SPACE, 0xC0390001);
    pump();
  }
  void typeIntoTheEcho(const std::string& text) override {
    HWND echo = hwndOf(Ctl::CommandEcho);
    SetFocus(echo);
    for (wchar_t c : elements::win::widen1251(text))
      SendMessageW(echo, WM_CHAR, c, 1);
    pump();
  }

  void choosePort(int index) override { RunningPanel::choosePort(index); }
  std::size_t opensDuringTheListsNotification(int index) override {
    HWND list = hwndOf(Ctl::PortList);
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(mainWindow(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
    return opens().size();
  }
  void takePosted() override { pump(); }
  int chosenEntry() const override {
    return static_cast<int>(SendMessageW(hwndOf(Ctl::PortList), CB_GETCURSEL, 0, 0));
  }
  bool portOpen() const override { return scheme->ComPort->isOpen(); }

  // Another program's window becomes the foreground one: the system ends the panel's mouse
  // capture as its thread stops being the foreground one, and tells it that it is no longer the
  // active application. A release made afterwards goes to the window under the pointer.
  void loseTheFocus() override {
    ReleaseCapture();
    SendMessageW(mainWindow(), WM_ACTIVATEAPP, FALSE, 0);
    pump();
  }
  void close() override { SendMessageW(mainWindow(), WM_CLOSE, 0, 0); }
  bool loopGoesOn() override { return pump(); }
  bool closeAccepted() const override { return scheme->MainForm->closeAccepted(); }
  bool gateOpen() const override { return elements::runtime().gateOpen(); }
  bool windowExists() const override { return IsWindow(mainWindow()); }
  void destroyTheScheme() override { destroy(); }
  bool schemeExists() const override { return scheme != nullptr; }
  void restart() override {
    TearDown();
    renewDevice();
    SetUp();
  }

  std::string echo() const override { return elements::win::narrow1251(echoText()); }
  std::string echoColour() const override {
    COLORREF c = SchemeTest::echoColour();
    return std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," +
           std::to_string(GetBValue(c));
  }
  bool echoEditable() const override {
    return !(GetWindowLongPtrW(hwndOf(Ctl::CommandEcho), GWL_STYLE) & ES_READONLY);
  }
  int caret() const override {
    DWORD start = 0, end = 0;
    SendMessageW(hwndOf(Ctl::CommandEcho), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    return static_cast<int>(start);
  }
  void setCaret(int position) override {
    SendMessageW(hwndOf(Ctl::CommandEcho), EM_SETSEL, static_cast<WPARAM>(position), position);
  }
  std::string echoHint() const override { return utf8(SchemeTest::echoHint()); }

  bool held(Ctl c) const override { return buttonOf(c)->held(); }
  bool holdsThePointer() const override { return GetCapture() != nullptr; }

  testsupport::EchoWatchingDevice& fake() override { return device; }

 private:
  static constexpr DWORD kDown[] = {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_RIGHTDOWN,
                                    MOUSEEVENTF_MIDDLEDOWN};
  static constexpr DWORD kUp[] = {MOUSEEVENTF_LEFTUP, MOUSEEVENTF_RIGHTUP, MOUSEEVENTF_MIDDLEUP};

  POINT pointAt(Place at) const {
    RECT panel{};
    GetWindowRect(mainWindow(), &panel);
    switch (at) {
      case Place::TheButton:
        return centreOf(hwndOf(pressed_));
      case Place::AnotherButton:
        return centreOf(hwndOf(pressed_ == Ctl::SpeedButton ? Ctl::LeftButton : Ctl::SpeedButton));
      case Place::Background: {
        POINT p{10, 600};
        ClientToScreen(mainWindow(), &p);
        return p;
      }
      case Place::Label:
        return centreOf(hwndOf(Ctl::CommandLabel));
      case Place::OutsideThePanel:
        return {panel.right + 100, panel.top + 300};
    }
    return centreOf(hwndOf(pressed_));
  }
  // One input event at screen point `p`, then until what it caused is handled: nothing arrives
  // for a while.
  void input(POINT p, DWORD flags) {
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = MulDiv(p.x, 65535, w - 1);
    in.mi.dy = MulDiv(p.y, 65535, h - 1);
    in.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    int seen = buttonMessages;
    ASSERT_EQ(SendInput(1, &in, sizeof in), 1u);
    // A loaded machine may bring the message later than a quiet moment: a button's goes down or
    // up is waited for (a while: one that goes to another program's window never comes here).
    bool button = (flags & ~(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE)) != 0;
    for (int round = 0; button && buttonMessages == seen && round < 100; ++round) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      pump();
    }
    for (int quiet = 0, round = 0; quiet < 5 && round < 200; ++round) {
      bool any = MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT) == WAIT_OBJECT_0;
      pump();
      quiet = any ? 0 : quiet + 1;
    }
  }

  // Counts the mouse buttons' messages the thread takes from its queue, whichever window they
  // are for.
  static LRESULT CALLBACK countButtonMessages(int code, WPARAM wp, LPARAM lp) {
    const MSG* m = reinterpret_cast<const MSG*>(lp);
    if (code == HC_ACTION && wp == PM_REMOVE && m->message >= WM_LBUTTONDOWN &&
        m->message <= WM_MBUTTONDBLCLK)
      ++buttonMessages;
    return CallNextHookEx(nullptr, code, wp, lp);
  }
  static inline int buttonMessages = 0;

  Ctl pressed_ = Ctl::ForwardButton;
  DWORD lastPress_[3] = {};
  HHOOK hook_ = nullptr;
};

}  // namespace
}  // namespace paneltest

namespace testsupport {
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, NetworkCases, paneltest::NetworkTest);
}  // namespace testsupport
