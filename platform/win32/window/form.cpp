#include "platform/win32/window/form.h"

#include "platform/win32/window/touch.h"

namespace elements::win {

namespace {
constexpr wchar_t kFormClass[] = L"PanelMainForm";

DWORD borderStyleBits(BorderStyle style) {
  return style == BorderStyle::Dialog ? WS_CAPTION | WS_SYSMENU : WS_OVERLAPPEDWINDOW;
}
}  // namespace

ATOM Form::registerClass() {
  static const ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Form::windowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.lpszClassName = kFormClass;
    return RegisterClassExW(&wc);
  }();
  return atom;
}

Form::~Form() {
  // Normally the loop's end has destroyed the window already. If not, unbind it first: the
  // element is being destroyed and must not see the window's last messages.
  if (HWND h = handle()) {
    SetWindowLongPtrW(h, GWLP_USERDATA, 0);
    forgetHandle();
    dropTouchGestures(h);
    DestroyWindow(h);
  }
}

void Form::create() {
  if (handle() || !registerClass()) return;
  const THIMainForm& f = form_;
  DWORD exStyle = WS_EX_WINDOWEDGE;
  if (f.taskbarOption == 1) exStyle = (exStyle & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW;
  DWORD style = borderStyleBits(f.borderStyle) | WS_CLIPCHILDREN;
  if (!f.enabled) style |= WS_DISABLED;
  if (f.opacity < 255) exStyle |= WS_EX_LAYERED;
  // The position given, not one the system picks; the outer size given, or the size whose
  // client area is as large as given.
  RECT outer{0, 0, f.width > 0 ? f.width : 0, f.height > 0 ? f.height : 0};
  if (f.clientSizeFlag) AdjustWindowRectEx(&outer, style, FALSE, exStyle);
  HWND hwnd = CreateWindowExW(exStyle, kFormClass, f.caption.c_str(), style, f.left, f.top,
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
  if (f.opacity < 255) SetLayeredWindowAttributes(hwnd, 0, f.opacity, LWA_ALPHA);
  if (f.icon) {
    SendMessageW(hwnd, WM_SETICON, ICON_BIG,
                 reinterpret_cast<LPARAM>(static_cast<HICON>(const_cast<void*>(f.icon))));
  }
  if (!f.parentFont) ownFont() = makeFont(f.font);
}

void Form::showWindow() {
  HWND h = handle();
  if (!h) return;
  int show = form_.initialState == 1   ? SW_SHOWMINIMIZED
             : form_.initialState == 2 ? SW_SHOWMAXIMIZED
                                       : SW_SHOWNORMAL;
  ShowWindow(h, show);
  SetForegroundWindow(h);
}

void Form::destroyWindow() {
  // Releasing the main window destroys every control with it; each native control records that
  // its window is gone.
  if (HWND h = handle()) DestroyWindow(h);
}

Window* Form::controlOf(HWND hwnd) const {
  const std::vector<THIWin*>& controls = form_.controls();
  for (THIWin* c : controls) {
    HWND h = handleOf(*c);
    if (!h) continue;
    if (h == hwnd || IsChild(h, hwnd)) return of(*c);
  }
  // A combo box's drop-down list is a top-level window of its own.
  if (hwnd) {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    for (THIWin* c : controls) {
      HWND h = handleOf(*c);
      if (c->kind() == ControlKind::DropDownList && h && GetComboBoxInfo(h, &info) &&
          info.hwndList == hwnd)
        return of(*c);
    }
  }
  return nullptr;
}

LRESULT CALLBACK Form::windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    // Bound before any other message, so that every later one reaches the element.
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    auto* form = static_cast<Form*>(cs->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    form->bindHandle(hwnd);
  }
  auto* self = reinterpret_cast<Form*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->forgetHandle();
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
  return self->onMessage(msg, wp, lp);
}

LRESULT Form::onMessage(UINT msg, WPARAM wp, LPARAM lp) {
  HWND hwnd = handle();
  switch (msg) {
    case WM_CLOSE:
      // lParam 0, as the close box, Alt+F4 and the system menu send it: the close query is
      // asked. Neither window is destroyed here; the loop's termination does that.
      form_.requestClose(lp == 0);
      return 0;
    case WM_ENDSESSION:
      if (wp) form_.endSession();
      return 0;
    case kQuerySystemGestureStatus:
      return kNoTouchGestures;
    case WM_DESTROY:
      dropTouchGestures(hwnd);
      break;
    case WM_ACTIVATEAPP:
      if (!wp) form_.appDeactivated();
      break;
    case WM_ACTIVATE:
      if (LOWORD(wp) == WA_INACTIVE) form_.windowDeactivated();
      break;
    case WM_SETCURSOR:
      if (reinterpret_cast<HWND>(wp) == hwnd && applyCursor(lp)) return TRUE;
      break;
    case WM_SETFOCUS:
      if (form_.windowFocused()) return 0;
      break;
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(reinterpret_cast<HDC>(wp), &r, backgroundBrush().get(form_.colour));
      return 1;
    }
    case WM_COMMAND:
      if (lp) {
        if (Window* c = controlOf(reinterpret_cast<HWND>(lp))) c->onCommand(HIWORD(wp));
      }
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
      if (Window* c = controlOf(reinterpret_cast<HWND>(lp))) {
        if (HBRUSH b = c->controlColour(reinterpret_cast<HDC>(wp), msg))
          return reinterpret_cast<LRESULT>(b);
      }
      break;
    case WM_LBUTTONDOWN:
      if (form_.dragByClientArea) {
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
