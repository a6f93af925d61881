// Keyboard focus navigation on the real panel, driven by key messages.
//
// Keys are posted to the focused control and taken through the program's own loop
// (drainMessages: TranslateMessage, then DispatchMessage), so each one takes the road a real
// key takes from the queue, Tab characters included; the key-up goes to whichever control has
// the focus by then, as a real one would. Posting needs no foreground window or X input focus,
// which under Wine on a bare X server come and go with timing. Held modifiers are put in the
// thread's keyboard state, which is what GetKeyState reads.
//
// Every window of the panel is watched from its creation: a subclass put in under the kit's own
// records the key messages that get past the kit to the control itself.
#include <windows.h>

#include <commctrl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/focus_cases.h"
#include "tests/win/panel_test.h"

namespace paneltest {
namespace {

struct KeySeen {
  HWND window;
  UINT message;
  WPARAM key;
};

constexpr UINT_PTR kWatchId = 0x4B45;
std::vector<KeySeen>* keysSeen = nullptr;

LRESULT CALLBACK watchKeys(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  switch (msg) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_SYSCHAR:
      if (keysSeen) keysSeen->push_back({h, msg, wp});
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(h, &watchKeys, kWatchId);
      break;
    default:
      break;
  }
  return DefSubclassProc(h, msg, wp, lp);
}

// Installed while the scheme builds: each window gets the watch before the kit subclasses it,
// so the watch sits between the kit and the control's own procedure.
LRESULT CALLBACK watchCreation(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_CREATEWND)
    SetWindowSubclass(reinterpret_cast<HWND>(wp), &watchKeys, kWatchId, 0);
  return CallNextHookEx(nullptr, code, wp, lp);
}

using testsupport::Key;
using testsupport::Mods;
using testsupport::Phase;

void holdModifiers(Mods m) {
  BYTE state[256]{};
  GetKeyboardState(state);
  auto set = [&](int vk, bool down) { state[vk] = down ? 0x80 : 0; };
  set(VK_SHIFT, m.shift);
  set(VK_LSHIFT, m.shift);
  set(VK_CONTROL, m.ctrl);
  set(VK_LCONTROL, m.ctrl);
  set(VK_MENU, m.alt);
  set(VK_LMENU, m.alt);
  SetKeyboardState(state);
}

WPARAM virtualKey(Key k) {
  switch (k) {
    case Key::Tab:
      return VK_TAB;
    case Key::Left:
      return VK_LEFT;
    case Key::Right:
      return VK_RIGHT;
    case Key::Up:
      return VK_UP;
    case Key::Down:
      return VK_DOWN;
    case Key::PageUp:
      return VK_PRIOR;
    case Key::PageDown:
      return VK_NEXT;
    case Key::Other:
      break;
  }
  return 0;
}

bool isExtended(WPARAM vk) {
  switch (vk) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
      return true;
    default:
      return false;
  }
}

// The panel, driven by key messages for the shared focus cases and the Win32 ones below.
class FocusNavigationTest : public PanelTest<FakeSerialDevice>, public testsupport::FocusDriver {
 protected:
  void SetUp() override {
    keysSeen = &seen;
    HHOOK hook = SetWindowsHookExW(WH_CBT, &watchCreation, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    build();
    UnhookWindowsHookEx(hook);
    start();
    seen.clear();
  }

  void TearDown() override {
    holdModifiers({});
    PanelTest::TearDown();
    keysSeen = nullptr;
  }

  // One key stroke, down and up, with the given modifiers held. With Alt alone held the
  // keyboard reports system keys.
  void press(Key key, Mods m = {}) override {
    holdModifiers(m);
    strokeMods = m;
    post(key, true);
    post(key, false);
    holdModifiers({});
  }
  void keyDown(Key key) override {
    strokeMods = {};
    post(key, true);
  }
  void keyUp(Key key) override {
    strokeMods = {};
    post(key, false);
  }

  void focus(Ctl c) override {
    SetFocus(hwndOf(c));
    pump();
    ASSERT_EQ(GetFocus(), hwndOf(c)) << nameOf(c);
    seen.clear();
  }

  std::string focused() const override {
    HWND f = GetFocus();
    for (Ctl c : kAllControls) {
      if (hwndOf(c) == f) return nameOf(c);
    }
    return f ? (f == mainWindow() ? "MainForm" : "other") : "none";
  }
  bool active() const override { return GetActiveWindow() == mainWindow(); }

  // A Tab reaches a control also as its character.
  bool anyControlSaw(Key key) const override {
    WPARAM vk = virtualKey(key);
    return std::any_of(seen.begin(), seen.end(), [&](const KeySeen& k) {
      bool isChar = k.message == WM_CHAR || k.message == WM_SYSCHAR;
      return isChar ? (vk == VK_TAB && k.key == L'\t') : k.key == vk;
    });
  }
  // A key with Alt alone held (and no Ctrl) must come as a system key, the others as plain
  // ones.
  bool sawAt(Ctl c, Phase phase, Key key) const override {
    bool system = strokeMods.alt && !strokeMods.ctrl;
    UINT message = phase == Phase::Down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN)
                                        : (system ? WM_SYSKEYUP : WM_KEYUP);
    return sawAt(c, message, virtualKey(key));
  }
  bool sawAt(Ctl c, UINT message, WPARAM vk) const {
    return std::any_of(seen.begin(), seen.end(), [&](const KeySeen& k) {
      return k.window == hwndOf(c) && k.message == message && k.key == vk;
    });
  }

  int selection() const override {
    return static_cast<int>(SendMessageW(hwndOf(Ctl::PortList), CB_GETCURSEL, 0, 0));
  }
  void choosePort(int index) override { RunningPanel::choosePort(index); }
  // A page is what the opened list shows; it has its size once it has been opened.
  void readyThePortListPage() override {
    HWND list = hwndOf(Ctl::PortList);
    SendMessageW(list, CB_SHOWDROPDOWN, TRUE, 0);
    SendMessageW(list, CB_SHOWDROPDOWN, FALSE, 0);
  }

  std::string echo() const override {
    std::wstring wide = textOf(Ctl::CommandEcho);
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string text(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n,
                        nullptr, nullptr);
    return text;
  }
  void setEcho(const std::string& text) override {
    SetWindowTextA(hwndOf(Ctl::CommandEcho), text.c_str());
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

  // Another top-level window of this program takes the activation, and gives it back.
  void leaveAndComeBack(const std::function<void()>& whileAway = [] {}) override {
    HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 0,
                                 200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    SetForegroundWindow(other);
    SetActiveWindow(other);
    pump();
    EXPECT_EQ(GetActiveWindow(), other);
    EXPECT_THAT(focused(), ::testing::AnyOf("other", "none")) << "no control keeps the focus";
    whileAway();
    SetForegroundWindow(mainWindow());
    SetActiveWindow(mainWindow());
    pump();
    EXPECT_EQ(GetActiveWindow(), mainWindow());
    DestroyWindow(other);
    pump();
  }
  void focusTheWindowItself() override {
    SetFocus(mainWindow());
    pump();
  }

  serial::FakeSerialDevice& fake() override { return device; }

  // A key message to the window that has the focus, as the keyboard makes it with `strokeMods`.
  void post(Key key, bool down) {
    WPARAM vk = virtualKey(key);
    bool system = strokeMods.alt && !strokeMods.ctrl;
    auto scan = static_cast<LPARAM>(MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC));
    LPARAM bits =
        1 | (scan << 16) | (isExtended(vk) ? (1 << 24) : 0) | (strokeMods.alt ? (1 << 29) : 0);
    if (!down) bits |= static_cast<LPARAM>(0xC0000000u);
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    PostMessageW(GetFocus(), message, vk, bits);
    pump();
  }

  std::vector<KeySeen> seen;
  Mods strokeMods;  // the modifiers of the last stroke
};

}  // namespace
}  // namespace paneltest

namespace testsupport {
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, FocusCases, paneltest::FocusNavigationTest);
}  // namespace testsupport

namespace paneltest {
namespace {

// Windows marks what Tab may stop at with a style of its own: the label has none.
TEST_F(FocusNavigationTest, TheLabelIsNoTabStop) {
  EXPECT_FALSE(GetWindowLongPtrW(hwndOf(Ctl::CommandLabel), GWL_STYLE) & WS_TABSTOP);
}

// A consumed Tab's key-up alone, in a control that never saw its key-down, still reaches that
// control. A lone key-up is something only posted messages can make: an X server drops the
// release of a key that is not down, so the GTK kit cannot be shown it this way.
TEST_F(FocusNavigationTest, AConsumedTabIsForgottenWhenThePanelIsDeactivated) {
  focus(Ctl::PortList);
  keyDown(Key::Tab);
  ASSERT_EQ(focused(), "ForwardButton") << "the key-down moved the focus";
  leaveAndComeBack();
  // Tab typed whole would move on from the echo field: its key-up is sent alone there.
  focus(Ctl::CommandEcho);
  keyUp(Key::Tab);
  EXPECT_TRUE(sawAt(Ctl::CommandEcho, WM_KEYUP, VK_TAB));
}

}  // namespace
}  // namespace paneltest
