#include "platform/win32/window/thiwin.h"

#include <commctrl.h>

#include <utility>

namespace elements::win {

namespace {

// Frame of a control: mode 0 puts the sunken 3-D edge in place of a plain border, mode 1 a plain
// border in place of the edge; both act only where the frame differs from what is asked.
void applyFrame(FrameMode mode, ExtraFrame extra, bool startsWith3d, DWORD& style, DWORD& exStyle) {
  bool has3d = startsWith3d || (exStyle & WS_EX_CLIENTEDGE);
  if (mode == FrameMode::Sunken && !has3d) {
    exStyle |= WS_EX_CLIENTEDGE;
    style &= ~WS_BORDER;
  } else if (mode == FrameMode::Plain && has3d && !startsWith3d) {
    exStyle &= ~WS_EX_CLIENTEDGE;
    style |= WS_BORDER;
  }
  if (mode != FrameMode::Sunken) return;
  switch (extra) {
    case ExtraFrame::NoExtendedStyle:
      exStyle = 0;
      break;
    case ExtraFrame::StaticEdge:
      exStyle = WS_EX_STATICEDGE;
      break;
    case ExtraFrame::DialogFrame:
      exStyle = WS_EX_DLGMODALFRAME;
      break;
    case ExtraFrame::SunkenDialogFrame:
      exStyle = WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME;
      break;
    case ExtraFrame::Keep:
      break;
  }
}
KeyStroke::Key keyOf(WPARAM vk) {
  switch (vk) {
    case VK_TAB:
      return KeyStroke::Key::Tab;
    case VK_LEFT:
      return KeyStroke::Key::Left;
    case VK_RIGHT:
      return KeyStroke::Key::Right;
    case VK_UP:
      return KeyStroke::Key::Up;
    case VK_DOWN:
      return KeyStroke::Key::Down;
    case VK_PRIOR:
      return KeyStroke::Key::PageUp;
    case VK_NEXT:
      return KeyStroke::Key::PageDown;
    default:
      return KeyStroke::Key::Other;
  }
}

// A key message as navigation sees it; the modifiers as the thread's keyboard state has them
// while the message is handled.
KeyStroke keyStroke(UINT msg, WPARAM wp) {
  KeyStroke k;
  k.phase = msg == WM_KEYDOWN ? KeyStroke::Phase::Down
            : msg == WM_KEYUP ? KeyStroke::Phase::Up
                              : KeyStroke::Phase::Char;
  k.key = k.phase == KeyStroke::Phase::Char ? KeyStroke::Key::Other : keyOf(wp);
  k.code = static_cast<unsigned>(wp);
  k.tabCharacter = k.phase == KeyStroke::Phase::Char && wp == L'\t';
  k.shift = GetKeyState(VK_SHIFT) < 0;
  k.ctrl = GetKeyState(VK_CONTROL) < 0;
  k.alt = GetKeyState(VK_MENU) < 0;
  return k;
}

}  // namespace

THIWin::THIWin(THIWin* parent) : parent_(parent) {
  if (parent) colour = parent->colour;
}

THIWin::~THIWin() {
  if (tooltip_ && IsWindow(tooltip_)) DestroyWindow(tooltip_);
  // The window can outlive the element only here, when the element goes first (a test or an
  // early end). Unhook it before destroying it: the element is half gone already.
  if (hwnd_) {
    HWND h = std::exchange(hwnd_, nullptr);
    SetWindowLongPtrW(h, GWLP_USERDATA, 0);
    if (GetWindowLongPtrW(h, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&THIWin::windowProc))
      SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(classProc_));
    DestroyWindow(h);
  }
}

HFONT THIWin::fontHandle() const {
  if (parentFont && parent_) return parent_->fontHandle();
  return font_.get();
}

THIWin* THIWin::fromHandle(HWND hwnd) {
  // Only a window whose procedure is this kit's keeps its element in GWLP_USERDATA; any other
  // window may keep anything there.
  if (!hwnd ||
      GetWindowLongPtrW(hwnd, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&THIWin::windowProc))
    return nullptr;
  return reinterpret_cast<THIWin*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

bool THIWin::isFocusCandidate() const {
  HWND h = handle();
  if (!h) return false;
  LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
  return (style & WS_TABSTOP) && IsWindowEnabled(h) && (style & WS_VISIBLE);
}

void THIWin::takeFocus() {
  if (HWND h = handle()) SetFocus(h);
}

void THIWin::bindHandle(HWND hwnd) {
  hwnd_ = hwnd;
}

KeyNavigation* THIWin::navigation() const {
  for (const THIWin* w = this; w; w = w->parent_) {
    if (KeyNavigation* nav = w->keyNavigation()) return nav;
  }
  return nullptr;
}

void THIWin::init() {
  CreateArgs args = createArgs();
  DWORD style = args.style | WS_CHILD | WS_CLIPSIBLINGS;
  DWORD exStyle = args.exStyle;
  applyFrame(frame3dMode, extraFrame, args.startsWith3d, style, exStyle);
  if (tabOrder < 0) style &= ~WS_TABSTOP;
  if (!enabled) style |= WS_DISABLED;
  if (flatLook && args.className == std::wstring_view(L"BUTTON")) style |= BS_FLAT;
  if (transparent) exStyle |= WS_EX_TRANSPARENT;

  // Created hidden; shown below, once it is fully configured.
  HWND parentHwnd = parent_ ? parent_->handle() : nullptr;
  HWND hwnd = CreateWindowExW(exStyle, args.className, args.text.c_str(), style, left, top,
                              width > 0 ? width : 0, height > 0 ? height : 0, parentHwnd, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  // A control the system refuses stays windowless: the element then does nothing, and a button
  // that does not exist cannot start the chassis.
  if (!hwnd) return;
  // Subclassed by replacing the window procedure: the element rides in GWLP_USERDATA (the
  // standard controls keep their own state in their extra window bytes) and the class's own
  // procedure is called directly after it. Both are read from the window itself on every
  // message, without a round trip to the window server, where a comctl32 subclass would look its
  // chain up in a window property each time.
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  classProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&THIWin::windowProc)));
  // Without the subclass the element would never see its control's messages, nor learn that the
  // window is gone: a control it cannot hear is destroyed again.
  if (!classProc_) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
    return;
  }
  hwnd_ = hwnd;
  // The cursor belongs to this control alone; the window class (shared by every control of its
  // kind in the process) keeps its own.
  if (cursor != 0) cursor_ = LoadCursorW(nullptr, MAKEINTRESOURCEW(cursor));
  if (!parentFont) font_ = makeFont(font);
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(fontHandle()), FALSE);
  if (!hint.empty()) addTooltip(parentHwnd);
  afterCreate();
  SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (visible) ShowWindow(hwnd, SW_SHOWNA);
}

void THIWin::addTooltip(HWND owner) {
  // One tooltip per control with a hint. The element hands it the control's mouse messages
  // (windowProc): with TTF_SUBCLASS the tooltip would put a procedure of its own in front of the
  // element's, and the window would no longer be known as the element's (fromHandle).
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!tooltip_) return;  // no tooltip: the control works as well without one
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND;
  tool.hwnd = owner;
  tool.uId = reinterpret_cast<UINT_PTR>(hwnd_);
  tool.lpszText = hint.data();
  SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void THIWin::setHint(std::wstring text) {
  hint = std::move(text);
  if (!hwnd_) return;
  if (!tooltip_) {
    if (!hint.empty() && parent_) addTooltip(parent_->handle());
    return;
  }
  // The tool keeps a copy of its text; an empty one is never shown.
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = parent_ ? parent_->handle() : nullptr;
  tool.uId = reinterpret_cast<UINT_PTR>(hwnd_);
  tool.lpszText = hint.data();
  SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  // A tip on screen that lost its text goes at once rather than when the mouse leaves.
  if (hint.empty()) SendMessageW(tooltip_, TTM_POP, 0, 0);
}

bool THIWin::applyCursor(LPARAM lp) {
  if (!cursor_ && cursor != 0) cursor_ = LoadCursorW(nullptr, MAKEINTRESOURCEW(cursor));
  if (!cursor_ || LOWORD(lp) != HTCLIENT) return false;
  SetCursor(cursor_);
  return true;
}

HBRUSH THIWin::controlColour(HDC dc, UINT /*msg*/) {
  SetTextColor(dc, resolveColour(font.colour));
  if (transparent) {
    SetBkMode(dc, TRANSPARENT);
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  }
  COLORREF bk = resolveColour(colour);
  SetBkColor(dc, bk);
  return backgroundBrush().get(colour);
}

LRESULT THIWin::handleMessage(UINT, WPARAM, LPARAM, bool&) {
  return 0;
}

LRESULT THIWin::callClassProc(UINT msg, WPARAM wp, LPARAM lp) {
  return CallWindowProcW(classProc_, hwnd_, msg, wp, lp);
}

LRESULT CALLBACK THIWin::windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<THIWin*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) {
    // The element has let go of the window (it is being destroyed first) while another
    // subclass still leads here: the class's procedure is all there is.
    auto proc = reinterpret_cast<WNDPROC>(GetClassLongPtrW(hwnd, GCLP_WNDPROC));
    return CallWindowProcW(proc, hwnd, msg, wp, lp);
  }
  if (self->tooltip_ && msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) {
    MSG relayed{hwnd, msg, wp, lp, static_cast<DWORD>(GetMessageTime()), {}};
    DWORD at = GetMessagePos();
    relayed.pt = {static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
    SendMessageW(self->tooltip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
  }
  switch (msg) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      if (KeyNavigation* nav = self->navigation(); nav && nav->filterKey(*self, keyStroke(msg, wp)))
        return 0;
      break;
    case WM_SETFOCUS:
      if (KeyNavigation* nav = self->navigation()) nav->controlFocused(*self);
      break;
    case WM_SETCURSOR:
      if (reinterpret_cast<HWND>(wp) == hwnd && self->applyCursor(lp)) return TRUE;
      break;
    case WM_NCDESTROY: {
      WNDPROC proc = self->classProc_;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      self->forgetHandle();
      return CallWindowProcW(proc, hwnd, msg, wp, lp);
    }
    default:
      break;
  }
  bool handled = false;
  LRESULT r = self->handleMessage(msg, wp, lp, handled);
  if (handled) return r;
  return CallWindowProcW(self->classProc_, hwnd, msg, wp, lp);
}

}  // namespace elements::win
