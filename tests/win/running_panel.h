// RunningPanel: the panel's scheme running in the caller's own process, on real windows and real
// messages, over whatever serial device it is given (the recording fake, the echo-watching fake,
// the real Win32 calls on pseudo-terminals). Built, started and pumped the way program main does
// it; its controls named by one enum; mouse presses and releases with any button, port choices,
// window texts and the echo's colour read back.
//
// Every in-process Win32 test, the abrupt-end child and the press benchmark use it; tests/win/
// panel_test.h puts it in a GoogleTest fixture. It needs no test framework itself.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/elements/window_port.h"
#include "core/values/event.h"
#include "platform/win32/window/app.h"
#include "platform/win32/window/window.h"
#include "core/panel/scheme.h"
#include "core/serial/serial_device.h"
#include "tests/support/controls.h"
#include "tests/support/echo_watching_device.h"
#include "tests/win/element_runtime.h"
#include "tests/support/fake_serial.h"

namespace paneltest {

using elements::THIButton;
using elements::THIComboBox;
using elements::THIEdit;
using elements::THIHub;
using elements::THILabel;
using elements::THIMainForm;
using elements::THIStrCat;
using elements::THIWin;
using elements::win::handleOf;
using elements::win::tooltipOf;
using panel::TClassMainForm_20978D0;
using serial::FakeSerialDevice;
using serial::THICOM;
using testsupport::EchoWatchingDevice;

using testsupport::controlOf;
using testsupport::Ctl;
using testsupport::kAllControls;
using testsupport::kButtons;
using testsupport::kFocusable;
using testsupport::nameOf;
using testsupport::pressCommand;

enum class MouseButton { Left, Right, Middle };

// The text colours of the echo field: a command that went out whole, and one that did not.
inline constexpr COLORREF kEchoSentColour = RGB(0, 0, 255);
inline constexpr COLORREF kEchoUnsentColour = RGB(255, 0, 0);

inline std::wstring windowText(HWND h) {
  if (!h) return {};
  int n = GetWindowTextLengthW(h);
  std::wstring t(static_cast<std::size_t>(n) + 1, L'\0');
  GetWindowTextW(h, t.data(), n + 1);
  t.resize(static_cast<std::size_t>(n));
  return t;
}

// A window's text in UTF-8, as the cases shared with the GTK kit compare texts.
inline std::string utf8(std::wstring_view text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

class RunningPanel {
 public:
  explicit RunningPanel(serial::SerialDevice& device) : device_(device) {}
  RunningPanel(const RunningPanel&) = delete;
  RunningPanel& operator=(const RunningPanel&) = delete;
  ~RunningPanel() { destroy(); }

  // Building, as program main does it: the element runtime from its first state, the libraries
  // started, the scheme created with the gate closed. Nothing is shown yet.
  void build() {
    destroy();
    resetElementRuntime();
    elements::win::startLibraries();
    scheme = TClassMainForm_20978D0::create(device_);
  }
  // The start step (the gate opens, the window is shown), then whatever it queued.
  void start() {
    elements::port::startStep();
    pump();
  }
  void buildAndStart() {
    build();
    start();
  }
  // Destroys the scheme, if there is one, and takes what its end queued; the element runtime
  // goes back to its first state.
  void destroy() {
    // Forgotten before it goes: whatever runs during the destruction (a device noting the
    // echo) must not reach elements already destroyed.
    if (std::unique_ptr<TClassMainForm_20978D0> going = std::move(scheme)) {
      going.reset();
      pump();
    }
    resetElementRuntime();
  }

  // Dispatches what is queued, as the program's loop does; false once the quit message has
  // been taken.
  static bool pump() { return elements::win::drainMessages(); }

  HWND mainWindow() const { return handleOf(*scheme->MainForm); }
  THIWin* elementOf(Ctl c) const { return controlOf<THIWin>(*scheme, c); }
  HWND hwndOf(Ctl c) const { return handleOf(*elementOf(c)); }
  THIButton* buttonOf(Ctl c) const { return static_cast<THIButton*>(elementOf(c)); }

  // The operator picks entry `index` of the port list: the list's own selection change, then
  // the notification it sends its parent; the selection event comes from the list's posted
  // message, taken here.
  void choosePort(int index) {
    HWND list = hwndOf(Ctl::PortList);
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(mainWindow(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
    pump();
  }

  // A mouse message as the window system delivers it to `window`, with the key state that goes
  // with it, then whatever it queued.
  void mouse(HWND window, UINT msg, int x = 10, int y = 10) {
    WPARAM keys = 0;
    if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) keys = MK_LBUTTON;
    if (msg == WM_RBUTTONDOWN || msg == WM_RBUTTONDBLCLK) keys = MK_RBUTTON;
    if (msg == WM_MBUTTONDOWN || msg == WM_MBUTTONDBLCLK) keys = MK_MBUTTON;
    SendMessageW(window, msg, keys, MAKELPARAM(x, y));
    pump();
  }
  void mouse(Ctl c, UINT msg) { mouse(hwndOf(c), msg); }
  void press(Ctl c, MouseButton b = MouseButton::Left) { mouse(c, downMessage(b)); }
  void release(Ctl c, MouseButton b = MouseButton::Left) { mouse(c, downMessage(b) + 1); }
  void pressAndRelease(Ctl c, MouseButton b = MouseButton::Left) {
    press(c, b);
    release(c, b);
  }
  static UINT downMessage(MouseButton b) {
    return b == MouseButton::Left    ? WM_LBUTTONDOWN
           : b == MouseButton::Right ? WM_RBUTTONDOWN
                                     : WM_MBUTTONDOWN;
  }

  std::wstring textOf(Ctl c) const { return windowText(hwndOf(c)); }
  static std::wstring textOf(HWND h) { return windowText(h); }
  std::wstring echoText() const { return textOf(Ctl::CommandEcho); }
  // The text colour the main window gives the echo field for its next paint.
  COLORREF echoColour() const {
    HDC dc = CreateCompatibleDC(nullptr);
    SendMessageW(mainWindow(), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(hwndOf(Ctl::CommandEcho)));
    COLORREF colour = GetTextColor(dc);
    DeleteDC(dc);
    return colour;
  }

  // The text the echo field's tooltip shows, as the tooltip control itself gives it back; empty
  // when the field has no tooltip.
  std::wstring echoHint() const {
    THIWin* echo = elementOf(Ctl::CommandEcho);
    if (!tooltipOf(*echo)) return {};
    wchar_t text[1024] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = mainWindow();
    tool.uId = reinterpret_cast<UINT_PTR>(handleOf(*echo));
    tool.lpszText = text;
    SendMessageW(tooltipOf(*echo), TTM_GETTEXTW, std::size(text), reinterpret_cast<LPARAM>(&tool));
    return text;
  }

  // Whether the panel's message loop answers a message sent from another thread: a probe
  // thread sends WM_NULL with a time-out while this thread keeps pumping, as the loop does.
  bool answersAnotherThread() {
    struct Probe {
      HWND window;
      LRESULT ok;
      static DWORD WINAPI run(void* p) {
        auto* probe = static_cast<Probe*>(p);
        DWORD_PTR result = 0;
        probe->ok = SendMessageTimeoutW(probe->window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
        return 0;
      }
    } probe{mainWindow(), 0};
    HANDLE thread = CreateThread(nullptr, 0, &Probe::run, &probe, 0, nullptr);
    if (!thread) return false;
    // Bounded by the probe's own time-out; the wait wakes for every message that arrives.
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, 10000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
      pump();
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return probe.ok != 0;
  }

  std::unique_ptr<TClassMainForm_20978D0> scheme;

 private:
  serial::SerialDevice& device_;
};

}  // namespace paneltest
