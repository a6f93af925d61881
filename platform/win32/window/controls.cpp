#include "platform/win32/window/controls.h"

#include <algorithm>

#include "platform/win32/window/touch.h"

namespace elements::win {

namespace {
// Posted by the list to itself: its selection event fires from the queue, not from inside the
// window system's selection notification.
constexpr UINT kSelectionMade = WM_APP + 0x101;

std::wstring textOf(HWND h) {
  int len = GetWindowTextLengthW(h);
  std::wstring t(static_cast<std::size_t>(len) + 1, L'\0');
  GetWindowTextW(h, t.data(), len + 1);
  t.resize(static_cast<std::size_t>(len));
  return t;
}
}  // namespace

// ---- ComboBox ----------------------------------------------------------------------------

Window::CreateArgs ComboBox::createArgs() const {
  CreateArgs a;
  a.className = L"COMBOBOX";
  // No integral height: the opened list is exactly as tall as the drop-down rule makes it,
  // not rounded down to whole items.
  a.style = WS_TABSTOP | WS_VSCROLL | (list_.editable ? CBS_DROPDOWN : CBS_DROPDOWNLIST) |
            (list_.sorted ? CBS_SORT : 0) | CBS_AUTOHSCROLL | CBS_NOINTEGRALHEIGHT;
  return a;
}

void ComboBox::afterCreate() {
  fitClosedHeight();
}

void ComboBox::addItem(const std::wstring& item) {
  SendMessageW(handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
}

void ComboBox::selectItem(int index) {
  SendMessageW(handle(), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int ComboBox::selectedIndex() const {
  return static_cast<int>(SendMessageW(handle(), CB_GETCURSEL, 0, 0));
}

std::wstring ComboBox::selectedText() const {
  LRESULT index = SendMessageW(handle(), CB_GETCURSEL, 0, 0);
  if (index < 0) return {};
  LRESULT len = SendMessageW(handle(), CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  std::wstring text(static_cast<std::size_t>(std::max<LRESULT>(len, 0)) + 1, L'\0');
  SendMessageW(handle(), CB_GETLBTEXT, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(std::max<LRESULT>(len, 0)));
  return text;
}

void ComboBox::postSelection() {
  PostMessageW(handle(), kSelectionMade, 0, 0);
}

void ComboBox::fitClosedHeight() {
  // A combo box takes the height of its closed box from its font, and the height it is created
  // with is its opened one. The height setting is the closed box's, so the selection field is
  // grown or shrunk by what the box is off. Not every platform reads the field height back as
  // it takes it (Wine adds two pixels to what it is given), so the box is measured again and
  // corrected from what was set.
  const int height = list_.height;
  if (height <= 0) return;
  HWND h = handle();
  LRESULT field = SendMessageW(h, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
  for (int attempt = 0; attempt < 3 && field > 0; ++attempt) {
    RECT box;
    GetWindowRect(h, &box);
    int off = height - (box.bottom - box.top);
    if (off == 0 || field + off <= 0) break;
    field += off;
    SendMessageW(h, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
  }
}

void ComboBox::fitDropDownHeight() {
  HWND h = handle();
  RECT closed;
  GetWindowRect(h, &closed);
  int boxHeight = closed.bottom - closed.top;
  LRESULT count = SendMessageW(h, CB_GETCOUNT, 0, 0);
  int n = static_cast<int>(std::clamp<LRESULT>(count, 1, 8));
  SetWindowPos(h, nullptr, 0, 0, closed.right - closed.left, (n + 1) * boxHeight + 2,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ComboBox::onCommand(WORD code) {
  if (code == CBN_SELCHANGE) {
    list_.choiceMade();
  } else if (code == CBN_DROPDOWN) {
    fitDropDownHeight();
  }
}

LRESULT ComboBox::handleMessage(UINT msg, WPARAM wp, LPARAM lp, bool& handled) {
  if (msg == WM_SYSKEYDOWN && wp == VK_F4 && (lp & (1 << 29))) {
    // Alt+F4 closes the window wherever the focus is. Some list controls (Wine's) take F4 as
    // their own open-the-list key even with Alt held, which would leave the panel impossible to
    // close from the keyboard while the list has the focus, as it does at start.
    handled = true;
    SendMessageW(GetAncestor(handle(), GA_ROOT), WM_SYSCOMMAND, SC_CLOSE, 0);
    return 0;
  }
  if (msg != kSelectionMade) return 0;
  handled = true;
  list_.selectionMade();
  return 0;
}

// ---- Button ------------------------------------------------------------------------------

Window::CreateArgs Button::createArgs() const {
  CreateArgs a;
  a.className = L"BUTTON";
  a.style = WS_TABSTOP | (button_.defaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | BS_MULTILINE |
            BS_CENTER | BS_VCENTER;
  a.text = button_.caption;
  a.startsWith3d = true;
  return a;
}

Button::~Button() {
  if (HWND h = handle()) dropTouchGestures(h);
}

void Button::afterCreate() {
  // A finger on the button presses it at once and lets go at the lift, as the mouse does.
  optOutOfTouchGestures(handle());
}

LRESULT Button::handleMessage(UINT msg, WPARAM wp, LPARAM lp, bool& handled) {
  // The element hears of each press and release while the message is handled, and the message
  // then goes on to the button's own processing: the port swallows nothing.
  //
  // From a press to its release the button holds the mouse capture, so that the release comes
  // here wherever the pointer is by then. The BUTTON class takes it for the left button itself
  // (and lets it go on the left release); for the right and middle buttons the port takes it.
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      int button = msg == WM_LBUTTONDOWN ? 0 : msg == WM_RBUTTONDOWN ? 1 : 2;
      down_ |= 1u << button;
      if (button != 0) SetCapture(handle());
      // A message the system made from a finger or a pen is that touch's; a mouse's is its
      // button's own.
      if (auto touch = touchOf(GetMessageExtraInfo()))
        button_.touchBegan(*touch);
      else
        button_.pressed(button);
      break;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      int button = msg == WM_LBUTTONUP ? 0 : msg == WM_RBUTTONUP ? 1 : 2;
      down_ &= ~(1u << button);
      if (auto touch = touchOf(GetMessageExtraInfo()))
        button_.touchEnded(*touch);
      else
        button_.released(button);
      if (button != 0) {
        // The capture ends with the last button down; the left one, still down, keeps the
        // capture the BUTTON class took for it.
        if (down_ == 0) releaseOwnCapture();
        break;
      }
      // The BUTTON class lets the capture go on the left release; a right or middle button still
      // down must keep getting its own release, so the capture is taken back at once.
      HWND h = handle();
      if (!h) break;
      handled = true;
      ownCaptureChange_ = true;
      LRESULT r = callClassProc(msg, wp, lp);
      if (down_ && IsWindow(h)) SetCapture(h);
      ownCaptureChange_ = false;
      return r;
    }
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: {
      int button = msg == WM_LBUTTONDBLCLK ? 0 : msg == WM_RBUTTONDBLCLK ? 1 : 2;
      down_ |= 1u << button;
      if (button != 0) SetCapture(handle());
      button_.doubleClicked(button, touchOf(GetMessageExtraInfo()));
      break;
    }
    case kQuerySystemGestureStatus:
      // Asked by the touch and pen services before they decide what a touch on the button is.
      handled = true;
      return kNoTouchGestures;
    case WM_DESTROY:
      dropTouchGestures(handle());
      break;
    case WM_CAPTURECHANGED:
      // Losing the capture to anything but this button's own doing means that the releases of
      // the buttons still down will never come here.
      if (!ownCaptureChange_ && reinterpret_cast<HWND>(lp) != handle()) {
        down_ = 0;
        button_.releaseLost();
      }
      break;
    default:
      break;
  }
  return 0;
}

void Button::releaseOwnCapture() {
  if (GetCapture() != handle()) return;
  ownCaptureChange_ = true;
  ReleaseCapture();
  ownCaptureChange_ = false;
}

void Button::letGoOfPointer(bool /*wasHeld*/) {
  // Only a capture this port took is let go: the BUTTON class's own ends with the left button's
  // state.
  bool leftDown = (down_ & 1u) != 0;
  down_ = 0;
  if (!leftDown) releaseOwnCapture();
}

void Button::onCommand(WORD code) {
  if (code == BN_CLICKED) button_.clicked();
}

// ---- Edit --------------------------------------------------------------------------------

Window::CreateArgs Edit::createArgs() const {
  CreateArgs a;
  a.className = L"EDIT";
  DWORD align = edit_.alignment == 1 ? ES_RIGHT : edit_.alignment == 2 ? ES_CENTER : ES_LEFT;
  a.style = WS_TABSTOP | ES_AUTOHSCROLL | align | (edit_.password ? ES_PASSWORD : 0) |
            (edit_.readOnly ? ES_READONLY : 0);
  a.text = edit_.text;
  return a;
}

void Edit::afterCreate() {
  SendMessageW(handle(), EM_SETLIMITTEXT, static_cast<WPARAM>(std::max(edit_.lengthLimit, 0)), 0);
}

void Edit::showText(const std::wstring& text) {
  HWND h = handle();
  if (!h) return;
  // The caret is kept by asking the edit control itself, through its class's procedure: a press
  // pays for this on its way, and the port has nothing to add to these two messages.
  DWORD selStart = 0;
  callClassProc(EM_GETSEL, reinterpret_cast<WPARAM>(&selStart), 0);
  SetWindowTextW(h, text.c_str());
  callClassProc(EM_SETSEL, selStart, selStart);
  // The new text is painted anew, in the colour of the moment; a colour that changed while the
  // text did not needs the whole field painted.
  Colour colour = edit_.textColour();
  if (colour != shownColour_) InvalidateRect(h, nullptr, TRUE);
  shownColour_ = colour;
}

std::wstring Edit::text() const {
  return textOf(handle());
}

void Edit::onCommand(WORD code) {
  if (code == EN_CHANGE) edit_.textEdited();
}

// ---- Label -------------------------------------------------------------------------------

Window::CreateArgs Label::createArgs() const {
  CreateArgs a;
  a.className = L"STATIC";
  DWORD align = label_.alignment == 1   ? SS_RIGHT
                : label_.alignment == 2 ? SS_CENTER
                                        : SS_LEFTNOWORDWRAP;
  a.style = align | SS_NOPREFIX;
  a.text = label_.caption;
  return a;
}

void Label::showCaption() {
  if (HWND h = handle()) SetWindowTextW(h, label_.caption.c_str());
}

bool Label::measure(const std::wstring& text, int& width, int& height) {
  WindowDc dc(handle());
  if (!dc.get()) return false;
  SelectedObject selected(dc.get(), fontHandle());
  SIZE size{};
  GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &size);
  width = size.cx;
  height = size.cy;
  return true;
}

void Label::resize(int width, int height) {
  SetWindowPos(handle(), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace elements::win
