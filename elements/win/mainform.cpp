/*
 * Runs the panel's main window on Win32. The constructor registers the window class once, creates
 * a hidden top-level window with the element as its creation parameter, and queues a start
 * procedure that fires onStart and shows the window. windowProc binds the element on WM_NCCREATE
 * and unbinds it on WM_NCDESTROY, and hands every message in between to onMessage. onMessage
 * routes control notifications and colour requests to the owning control through controlOf, and
 * keeps the close protocol: close query, onClose, let-go hook, gate close, quit message.
 */
#include "elements/win/mainform.h"

#include <algorithm>

#include "elements/win/app.h"

namespace elements::win {

namespace {
constexpr wchar_t kFormClass[] = L"PanelMainForm";

}  // namespace

ATOM THIMainForm::registerClass() {
  // A function-local static, so the class is registered at most once; every later call returns the
  // same atom, 0 if registration failed.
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
// exStyle is always set to WS_EX_WINDOWEDGE; only style 3 gives the fixed frame, so 0 and 5 alike
// give WS_OVERLAPPEDWINDOW.
DWORD borderStyleBits(std::uint8_t style, DWORD& exStyle) {
  exStyle = WS_EX_WINDOWEDGE;
  switch (style) {
    case 3:  // title bar, system menu, close box; not sizable, no minimise or maximise box
      return WS_CAPTION | WS_SYSMENU;
    default:
      return WS_OVERLAPPEDWINDOW;
  }
}
}  // namespace

THIMainForm::THIMainForm() : THIWin(nullptr) {
  registerClass();
  // Position and size are 0 here; init() sets the box. Passing this as the creation parameter lets
  // windowProc bind the element before WM_NCCREATE returns.
  HWND hwnd =
      CreateWindowExW(WS_EX_WINDOWEDGE, kFormClass, L"Form", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                      0, 0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  bindHandle(hwnd);
  // The window is shown only from this procedure, run in the start step after the event gate
  // opens.
  StartList::add(&THIMainForm::startProcedure, this);
}

THIMainForm::~THIMainForm() {
  // Normally the loop's end has destroyed the window already. If not, unbind it first: the
  // element is being destroyed and must not see the window's last messages.
  if (HWND h = handle()) {
    // With the user data cleared, windowProc sends the destroy messages straight to DefWindowProcW
    // and never reaches this element's onMessage.
    SetWindowLongPtrW(h, GWLP_USERDATA, 0);
    forgetHandle();
    DestroyWindow(h);
  }
}

void THIMainForm::removeControl(THIWin* control) {
  // Erase-remove drops every copy of the pointer; a control not in the list changes nothing.
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
}

void THIMainForm::setCaption(const std::wstring& text) {
  if (handle()) SetWindowTextW(handle(), text.c_str());
}

void THIMainForm::setBorderStyle(std::uint8_t style) {
  borderStyle_ = style;
  if (!handle()) return;
  DWORD exStyle = 0;
  DWORD bits = borderStyleBits(style, exStyle);
  // WS_CLIPCHILDREN is kept so that erasing the background does not paint over the controls;
  // SWP_FRAMECHANGED makes the system apply the new frame.
  SetWindowLongPtrW(handle(), GWL_STYLE, static_cast<LONG_PTR>(bits | WS_CLIPCHILDREN));
  SetWindowLongPtrW(handle(), GWL_EXSTYLE, static_cast<LONG_PTR>(exStyle));
  SetWindowPos(handle(), nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void THIMainForm::setIcon(HICON icon) {
  icon_ = icon;
  if (handle()) SendMessageW(handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
}

void THIMainForm::setTaskbarOption(std::uint8_t option) {
  taskbarOption = option;
  if (!handle()) return;
  LONG_PTR ex = GetWindowLongPtrW(handle(), GWL_EXSTYLE);
  // Only option 1 changes the style; any other value writes the current extended style back
  // unchanged.
  if (option == 1) {
    ex = (ex & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW;
  }
  SetWindowLongPtrW(handle(), GWL_EXSTYLE, ex);
}

void THIMainForm::init() {
  // Always the outer size given; the position given, not one the system picks. The window
  // stays hidden until the start step.
  if (!handle()) return;
  // A width or height of 0 or less becomes 0, and no show flag is passed, so the window stays
  // hidden.
  SetWindowPos(handle(), nullptr, left, top, width > 0 ? width : 0, height > 0 ? height : 0,
               SWP_NOZORDER | SWP_NOACTIVATE);
  if (!parentFont) ownFont() = makeFont(font);
  if (!enabled) EnableWindow(handle(), FALSE);
}

void THIMainForm::startProcedure(void* self) {
  auto* form = static_cast<THIMainForm*>(self);
  TData none;
  fire(form->onStart, none);
  if (form->visible && form->handle()) {
    // 1 minimises, 2 maximises, and any other value shows the window normally.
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

void THIMainForm::runLetGoHook() {
  if (beforeLettingGo) beforeLettingGo(beforeLettingGoContext);
}

bool THIMainForm::onCloseRequest(LPARAM lp) {
  if (closeAccepted_) return true;
  // A nonzero lParam skips the query and forces the close. Otherwise an answer of 1 cancels and
  // leaves closeAccepted_ false, so the next close asks again; 0 accepts.
  if (lp == 0) {
    TData answer = read(closeQueryLink);
    if (toInteger(answer) != 0) return false;
  }
  // Once accepted, later WM_CLOSE messages return at once, so onClose fires only once. onClose and
  // the hook run before the gate closes because nothing sent after that point gets through.
  closeAccepted_ = true;
  TData none;
  fire(onClose, none);
  runLetGoHook();
  EventGate::close();
  // The position-save name is empty: nothing to save.
  PostQuitMessage(0);
  return true;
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
      // A nonzero wParam means the session really ends: the hook runs and the gate closes as on a
      // close, but without onClose or a quit message.
      if (wp) {
        runLetGoHook();
        EventGate::close();
        endSession(hwnd);
      }
      return 0;
    case WM_ACTIVATEAPP:
      // A wParam of FALSE means the program lost the activation; each control is told first, then
      // navigation.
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
      // Applies only when the pointer is over the form itself, not a control; TRUE stops the
      // default cursor handling.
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
      // Only notifications that carry a control's handle are routed; an lParam of 0 is ignored.
      if (lp) {
        if (THIWin* c = controlOf(reinterpret_cast<HWND>(lp))) c->onCommand(HIWORD(wp));
      }
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
      if (THIWin* c = controlOf(reinterpret_cast<HWND>(lp))) {
        // A null brush leaves the control's default colours.
        if (HBRUSH b = c->controlColour(reinterpret_cast<HDC>(wp), msg))
          return reinterpret_cast<LRESULT>(b);
      }
      break;
    case WM_LBUTTONDOWN:
      if (dragByClientArea) {
        // Releasing the capture and faking a caption press lets the system drag the window as if
        // by its title bar.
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
