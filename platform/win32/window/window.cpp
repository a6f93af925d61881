#include "platform/win32/window/window.h"

#include <commctrl.h>

#include <utility>

namespace elements::win {

namespace {

// The frame decided for a control (decideFrame) as its window's edges. The port's kinds are made
// without a border or an edge of their own (a push button's 3-D face is its drawing, not an
// edge), so every edge comes from here.
void applyFrame(Frame frame, DWORD& style, DWORD& exStyle) {
  constexpr DWORD kEdges = WS_EX_CLIENTEDGE | WS_EX_STATICEDGE | WS_EX_DLGMODALFRAME;
  DWORD edges = 0;
  switch (frame) {
    case Frame::Own:
      return;
    case Frame::Bare:
      break;
    case Frame::Sunken:
      edges = WS_EX_CLIENTEDGE;
      break;
    case Frame::StaticEdge:
      edges = WS_EX_STATICEDGE;
      break;
    case Frame::DialogFrame:
      edges = WS_EX_DLGMODALFRAME;
      break;
    case Frame::Both:
      edges = WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME;
      break;
  }
  style &= ~WS_BORDER;
  exStyle = (exStyle & ~kEdges) | edges;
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

Window::~Window() {
  if (tooltip_ && IsWindow(tooltip_)) DestroyWindow(tooltip_);
  // The window outlives its native control only here, when the element goes first (a test or an
  // early end). Unhook it before destroying it: the element is half gone already.
  if (hwnd_) {
    HWND h = std::exchange(hwnd_, nullptr);
    SetWindowLongPtrW(h, GWLP_USERDATA, 0);
    if (GetWindowLongPtrW(h, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&Window::windowProc))
      SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(classProc_));
    DestroyWindow(h);
  }
}

HFONT Window::fontHandle() const {
  THIWin* parent = element_.parentElement();
  if (element_.parentFont && parent) {
    Window* parentWindow = of(*parent);
    return parentWindow ? parentWindow->fontHandle() : nullptr;
  }
  return font_.get();
}

HWND Window::parentHandle() const {
  THIWin* parent = element_.parentElement();
  return parent ? handleOf(*parent) : nullptr;
}

THIWin* Window::elementOf(HWND hwnd) {
  // Only a window whose procedure is this port's keeps its native control in GWLP_USERDATA; any
  // other window may keep anything there.
  if (!hwnd ||
      GetWindowLongPtrW(hwnd, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&Window::windowProc))
    return nullptr;
  auto* window = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return window ? &window->element_ : nullptr;
}

bool Window::isFocusCandidate() const {
  if (!hwnd_) return false;
  LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
  return (style & WS_TABSTOP) && IsWindowEnabled(hwnd_) && (style & WS_VISIBLE);
}

void Window::takeFocus() {
  if (hwnd_) SetFocus(hwnd_);
}

void Window::create() {
  const THIWin& e = element_;
  CreateArgs args = createArgs();
  DWORD style = args.style | WS_CHILD | WS_CLIPSIBLINGS;
  DWORD exStyle = args.exStyle;
  applyFrame(decideFrame(e.frame3dMode, e.extraFrame, args.startsWith3d, false), style, exStyle);
  if (e.tabOrder < 0) style &= ~WS_TABSTOP;
  if (!e.enabled) style |= WS_DISABLED;
  if (e.flatLook && args.className == std::wstring_view(L"BUTTON")) style |= BS_FLAT;
  if (e.transparent) exStyle |= WS_EX_TRANSPARENT;

  // Created hidden; shown below, once it is fully configured.
  HWND parent = parentHandle();
  HWND hwnd = CreateWindowExW(exStyle, args.className, args.text.c_str(), style, e.left, e.top,
                              e.width > 0 ? e.width : 0, e.height > 0 ? e.height : 0, parent,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
  // A control the system refuses stays windowless: the element then does nothing, and a button
  // that does not exist cannot start the chassis.
  if (!hwnd) return;
  // Subclassed by replacing the window procedure: the native control rides in GWLP_USERDATA
  // (the standard controls keep their own state in their extra window bytes) and the class's own
  // procedure is called directly after it. Both are read from the window itself on every
  // message, without a round trip to the window server, where a comctl32 subclass would look its
  // chain up in a window property each time.
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  classProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Window::windowProc)));
  // Without the subclass the element would never hear of its control's messages, nor learn that
  // the window is gone: a control it cannot hear is destroyed again.
  if (!classProc_) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
    return;
  }
  hwnd_ = hwnd;
  // The cursor belongs to this control alone; the window class (shared by every control of its
  // kind in the process) keeps its own.
  if (e.cursor != 0) cursor_ = LoadCursorW(nullptr, MAKEINTRESOURCEW(e.cursor));
  if (!e.parentFont) font_ = makeFont(e.font);
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(fontHandle()), FALSE);
  if (!e.hint.empty()) addTooltip(parent);
  afterCreate();
  SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (e.visible) ShowWindow(hwnd, SW_SHOWNA);
}

void Window::addTooltip(HWND owner) {
  // One tooltip per control with a hint. The port hands it the control's mouse messages
  // (windowProc): with TTF_SUBCLASS the tooltip would put a procedure of its own in front of the
  // port's, and the window would no longer be known as the element's (elementOf).
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!tooltip_) return;  // no tooltip: the control works as well without one
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND;
  tool.hwnd = owner;
  tool.uId = reinterpret_cast<UINT_PTR>(hwnd_);
  tool.lpszText = element_.hint.data();
  SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void Window::showHint() {
  if (!hwnd_) return;
  std::wstring& hint = element_.hint;
  if (!tooltip_) {
    // Made on the first text that is not empty.
    if (!hint.empty() && element_.parentElement()) addTooltip(parentHandle());
    return;
  }
  // The tool keeps a copy of its text; an empty one is never shown.
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = parentHandle();
  tool.uId = reinterpret_cast<UINT_PTR>(hwnd_);
  tool.lpszText = hint.data();
  SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  // A tip on screen that lost its text goes at once rather than when the mouse leaves.
  if (hint.empty()) SendMessageW(tooltip_, TTM_POP, 0, 0);
}

bool Window::applyCursor(LPARAM lp) {
  std::int32_t cursor = element_.cursor;
  if (!cursor_ && cursor != 0) cursor_ = LoadCursorW(nullptr, MAKEINTRESOURCEW(cursor));
  if (!cursor_ || LOWORD(lp) != HTCLIENT) return false;
  SetCursor(cursor_);
  return true;
}

HBRUSH Window::controlColour(HDC dc, UINT /*msg*/) {
  // In the colour the element's text has now (the echo's changes with what went out).
  SetTextColor(dc, resolveColour(element_.textColour()));
  if (element_.transparent) {
    SetBkMode(dc, TRANSPARENT);
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  }
  SetBkColor(dc, resolveColour(element_.colour));
  return backgroundBrush().get(element_.colour);
}

LRESULT Window::handleMessage(UINT, WPARAM, LPARAM, bool&) {
  return 0;
}

LRESULT Window::callClassProc(UINT msg, WPARAM wp, LPARAM lp) {
  return CallWindowProcW(classProc_, hwnd_, msg, wp, lp);
}

LRESULT CALLBACK Window::windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) {
    // The native control has let go of the window (it is being destroyed first) while another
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
      if (self->element_.keyStroke(keyStroke(msg, wp))) return 0;
      break;
    case WM_SETFOCUS:
      self->element_.focused();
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

HWND handleOf(const THIWin& element) {
  Window* window = Window::of(element);
  return window ? window->handle() : nullptr;
}

HWND tooltipOf(const THIWin& element) {
  Window* window = Window::of(element);
  return window ? window->tooltip() : nullptr;
}

HFONT fontOf(const THIWin& element) {
  Window* window = Window::of(element);
  return window ? window->fontHandle() : nullptr;
}

}  // namespace elements::win
