#include "platform/win32/window/mainform.h"

#include <algorithm>

#include "platform/win32/window/touch.h"

namespace elements::win {

namespace {
constexpr wchar_t kFormClass[] = L"PanelMainForm";

}  // namespace

ATOM THIMainForm::registerClass() {
  static const ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &THIMainForm::windowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.lpszClassName = kFormClass;
    return RegisterClassExW(&wc);
  }();
  return atom;
}

namespace {
DWORD borderStyleBits(BorderStyle style) {
  return style == BorderStyle::Dialog ? WS_CAPTION | WS_SYSMENU : WS_OVERLAPPEDWINDOW;
}
}  // namespace

THIMainForm::THIMainForm() : THIWin(nullptr) {
  runtime().addStartProcedure(&THIMainForm::startProcedure, this);
}

THIMainForm::~THIMainForm() {
  // Normally the loop's end has destroyed the window already. If not, unbind it first: the
  // element is being destroyed and must not see the window's last messages.
  if (HWND h = handle()) {
    SetWindowLongPtrW(h, GWLP_USERDATA, 0);
    forgetHandle();
    dropTouchGestures(h);
    DestroyWindow(h);
  }
}

void THIMainForm::removeControl(THIWin* control) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
}

void THIMainForm::init() {
  if (handle() || !registerClass()) return;
  DWORD exStyle = WS_EX_WINDOWEDGE;
  if (taskbarOption == 1) exStyle = (exStyle & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW;
  DWORD style = borderStyleBits(borderStyle) | WS_CLIPCHILDREN;
  if (!enabled) style |= WS_DISABLED;
  if (opacity < 255) exStyle |= WS_EX_LAYERED;
  // The position given, not one the system picks; the outer size given, or the size whose
  // client area is as large as given.
  RECT outer{0, 0, width > 0 ? width : 0, height > 0 ? height : 0};
  if (clientSizeFlag) AdjustWindowRectEx(&outer, style, FALSE, exStyle);
  HWND hwnd = CreateWindowExW(exStyle, kFormClass, caption.c_str(), style, left, top,
                              outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                              GetModuleHandleW(nullptr), this);
  // WM_NCCREATE bound the window; one refused after that has been unbound by WM_NCDESTROY.
  if (!hwnd) {
    forgetHandle();
    return;
  }
  // A touch on the window's background does not wait for a gesture either.
  optOutOfTouchGestures(hwnd);
  // A layered window stays invisible until its attributes are set.
  if (opacity < 255) SetLayeredWindowAttributes(hwnd, 0, opacity, LWA_ALPHA);
  if (icon) SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  if (!parentFont) ownFont() = makeFont(font);
}

void THIMainForm::startProcedure(void* self) {
  auto* form = static_cast<THIMainForm*>(self);
  TData none;
  fire(form->onStart, none);
  if (form->visible && form->handle()) {
    int show = form->initialState == 1   ? SW_SHOWMINIMIZED
               : form->initialState == 2 ? SW_SHOWMAXIMIZED
                                         : SW_SHOWNORMAL;
    ShowWindow(form->handle(), show);
    SetForegroundWindow(form->handle());
  }
}

THIWin* THIMainForm::controlOf(HWND hwnd) const {
  for (THIWin* c : controls_) {
    if (!c->handle()) continue;
    if (c->handle() == hwnd || IsChild(c->handle(), hwnd)) return c;
  }
  // A combo box's drop-down list is a top-level window of its own.
  if (hwnd) {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    for (THIWin* c : controls_) {
      if (c->kind() == ControlKind::DropDownList && c->handle() &&
          GetComboBoxInfo(c->handle(), &info) && info.hwndList == hwnd)
        return c;
    }
  }
  return nullptr;
}

bool THIMainForm::onCloseRequest(LPARAM lp) {
  // lParam 0, as the close box, Alt+F4 and the system menu send it: the close query is asked.
  if (acceptClose(lp == 0)) PostQuitMessage(0);
  return closeAccepted();
}

LRESULT CALLBACK THIMainForm::windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    // Bound before any other message, so that every later one reaches the element.
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    auto* form = static_cast<THIMainForm*>(cs->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    form->bindHandle(hwnd);
  }
  auto* self = reinterpret_cast<THIMainForm*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->forgetHandle();
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
  return self->onMessage(msg, wp, lp);
}

LRESULT THIMainForm::onMessage(UINT msg, WPARAM wp, LPARAM lp) {
  HWND hwnd = handle();
  switch (msg) {
    case WM_CLOSE:
      onCloseRequest(lp);
      return 0;  // neither window is destroyed here; the loop's termination does that
    case WM_ENDSESSION:
      if (wp) {
        beforeLettingGo();
        runtime().closeGate();
        // The session is ending: every window goes and the process ends with exit code 0, unless
        // a stop could not be sent (the program's ending says so).
        DestroyWindow(hwnd);
        ExitProcess(static_cast<UINT>(runtime().finishEnding(0)));
      }
      return 0;
    case kQuerySystemGestureStatus:
      return kNoTouchGestures;
    case WM_DESTROY:
      dropTouchGestures(hwnd);
      break;
    case WM_ACTIVATEAPP:
      if (!wp) {
        for (THIWin* c : controls_)
          c->onAppDeactivated();
        if (navigation) navigation->panelDeactivated();
      }
      break;
    case WM_ACTIVATE:
      if (LOWORD(wp) == WA_INACTIVE && navigation) navigation->panelDeactivated();
      break;
    case WM_SETCURSOR:
      if (reinterpret_cast<HWND>(wp) == hwnd && applyCursor(lp)) return TRUE;
      break;
    case WM_SETFOCUS:
      if (navigation) {
        navigation->windowFocused();
        return 0;
      }
      break;
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(reinterpret_cast<HDC>(wp), &r, backgroundBrush().get(colour));
      return 1;
    }
    case WM_COMMAND:
      if (lp) {
        if (THIWin* c = controlOf(reinterpret_cast<HWND>(lp))) c->onCommand(HIWORD(wp));
      }
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
      if (THIWin* c = controlOf(reinterpret_cast<HWND>(lp))) {
        if (HBRUSH b = c->controlColour(reinterpret_cast<HDC>(wp), msg))
          return reinterpret_cast<LRESULT>(b);
      }
      break;
    case WM_LBUTTONDOWN:
      if (dragByClientArea) {
        ReleaseCapture();
        SendMessageW(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, 0);
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace elements::win
