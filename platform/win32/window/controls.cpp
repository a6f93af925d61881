#include "platform/win32/window/controls.h"

#include <algorithm>

#include "platform/win32/window/text.h"
#include "platform/win32/window/touch.h"

namespace elements::win {

namespace {
// Posted by the list to itself: its selection event fires from the queue, not from inside the
// window system's selection notification.
constexpr UINT kSelectionMade = WM_APP + 0x101;
}  // namespace

// ---- THIComboBox -------------------------------------------------------------------------

THIWin::CreateArgs THIComboBox::createArgs() const {
  CreateArgs a;
  a.className = L"COMBOBOX";
  // No integral height: the opened list is exactly as tall as the drop-down rule makes it,
  // not rounded down to whole items.
  a.style = WS_TABSTOP | WS_VSCROLL | (editable ? CBS_DROPDOWN : CBS_DROPDOWNLIST) |
            (sorted ? CBS_SORT : 0) | CBS_AUTOHSCROLL | CBS_NOINTEGRALHEIGHT;
  return a;
}

void THIComboBox::afterCreate() {
  HWND h = handle();
  fitClosedHeight();
  // One item per line: a line ends at a CR, and one LF right after it is skipped.
  std::size_t start = 0;
  const std::wstring& t = itemListText;
  bool first = true;
  while (start < t.size()) {
    std::size_t end = t.find(L'\r', start);
    std::wstring item =
        t.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    SendMessageW(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    if (first) SendMessageW(h, CB_SETCURSEL, 0, 0);
    first = false;
    if (end == std::wstring::npos) break;
    start = end + 1;
    if (start < t.size() && t[start] == L'\n') ++start;
  }
  // A selection made by the program fires no selection event.
  SendMessageW(h, CB_SETCURSEL, 0, 0);
}

void THIComboBox::fitClosedHeight() {
  // A combo box takes the height of its closed box from its font, and the height it is created
  // with is its opened one. The height setting is the closed box's, so the selection field is
  // grown or shrunk by what the box is off. Not every platform reads the field height back as
  // it takes it (Wine adds two pixels to what it is given), so the box is measured again and
  // corrected from what was set.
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

void THIComboBox::fitDropDownHeight() {
  HWND h = handle();
  RECT closed;
  GetWindowRect(h, &closed);
  int boxHeight = closed.bottom - closed.top;
  LRESULT count = SendMessageW(h, CB_GETCOUNT, 0, 0);
  int n = static_cast<int>(std::clamp<LRESULT>(count, 1, 8));
  SetWindowPos(h, nullptr, 0, 0, closed.right - closed.left, (n + 1) * boxHeight + 2,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void THIComboBox::onCommand(WORD code) {
  if (code == CBN_SELCHANGE) {
    PostMessageW(handle(), kSelectionMade, 0, 0);
  } else if (code == CBN_DROPDOWN) {
    fitDropDownHeight();
  }
}

LRESULT THIComboBox::handleMessage(UINT msg, WPARAM wp, LPARAM lp, bool& handled) {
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
  LRESULT index = SendMessageW(handle(), CB_GETCURSEL, 0, 0);
  TData value;
  if (selectionValueKind == SelectionValueKind::Text) {
    std::wstring text;
    if (index >= 0) {
      LRESULT len = SendMessageW(handle(), CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
      text.resize(static_cast<std::size_t>(std::max<LRESULT>(len, 0)) + 1);
      SendMessageW(handle(), CB_GETLBTEXT, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(text.data()));
      text.resize(static_cast<std::size_t>(std::max<LRESULT>(len, 0)));
    }
    value.setStr(narrow1251(text));
  } else {
    value.setInt(static_cast<std::int32_t>(index));
  }
  fire(onSelect, value);
  return 0;
}

void THIComboBox::doCurrentIndex(TData& value, std::uint16_t) {
  value.setInt(static_cast<std::int32_t>(SendMessageW(handle(), CB_GETCURSEL, 0, 0)));
}

// ---- THIButton ---------------------------------------------------------------------------

THIWin::CreateArgs THIButton::createArgs() const {
  CreateArgs a;
  a.className = L"BUTTON";
  a.style = WS_TABSTOP | (defaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | BS_MULTILINE |
            BS_CENTER | BS_VCENTER;
  a.text = caption;
  a.startsWith3d = true;
  return a;
}

THIButton::~THIButton() {
  if (HWND h = handle()) dropTouchGestures(h);
}

void THIButton::afterCreate() {
  // A finger on the button presses it at once and lets go at the lift, as the mouse does.
  optOutOfTouchGestures(handle());
}

void THIButton::fireButton(const THI_Event& ev, int button) {
  TData value = TData::fromInt(button);
  fire(ev, value);
}

LRESULT THIButton::handleMessage(UINT msg, WPARAM wp, LPARAM lp, bool& handled) {
  // Every event fires while the message is handled, and the message then goes on to the
  // button's own processing: the element swallows nothing.
  //
  // From a press to its release the button holds the mouse capture, so that the release comes
  // here wherever the pointer is by then. The BUTTON class takes it for the left button itself
  // (and lets it go on the left release); for the right and middle buttons the element takes it.
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      int button = msg == WM_LBUTTONDOWN ? 0 : msg == WM_RBUTTONDOWN ? 1 : 2;
      down_ |= 1u << button;
      if (button != 0) SetCapture(handle());
      // A message the system made from a finger or a pen is that touch's press, by the rule
      // every kit shares; a mouse's is its button's own.
      int pressed = button;
      if (auto touch = touchOf(GetMessageExtraInfo()))
        pressed = held_.touchBegan(*touch);
      else
        held_.press(button);
      if (pressed >= 0) fireButton(onMouseDown, pressed);
      break;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      int button = msg == WM_LBUTTONUP ? 0 : msg == WM_RBUTTONUP ? 1 : 2;
      down_ &= ~(1u << button);
      // A lift whose release was reported already (as a lost one) writes no second stop.
      int released = button;
      if (auto touch = touchOf(GetMessageExtraInfo()))
        released = held_.touchEnded(*touch);
      else
        held_.release(button);
      if (released >= 0) fireButton(onMouseUp, released);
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
      // A second tap is a double click like a mouse's, and its lift still lets go.
      if (auto touch = touchOf(GetMessageExtraInfo())) held_.touchBegan(*touch);
      fireButton(onDblClick, button);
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
      // the buttons still down will never come here, so they are reported now: a held chassis
      // must stop.
      if (!ownCaptureChange_ && reinterpret_cast<HWND>(lp) != handle()) {
        down_ = 0;
        reportLostRelease();
      }
      break;
    default:
      break;
  }
  return 0;
}

void THIButton::releaseOwnCapture() {
  if (GetCapture() != handle()) return;
  ownCaptureChange_ = true;
  ReleaseCapture();
  ownCaptureChange_ = false;
}

void THIButton::reportLostRelease() {
  int button = held_.takeLostRelease();
  if (button >= 0) fireButton(onMouseUp, button);
}

void THIButton::onAppDeactivated() {
  // The releases of this press will not come: report one, and let go of a capture this element
  // took (the BUTTON class's own ends with the left button's state).
  bool leftDown = (down_ & 1u) != 0;
  down_ = 0;
  reportLostRelease();
  if (!leftDown) releaseOwnCapture();
}

void THIButton::onCommand(WORD code) {
  if (code == BN_CLICKED) {
    TData none;
    fire(onClick, none);
  }
}

// ---- THIEdit -----------------------------------------------------------------------------

THIWin::CreateArgs THIEdit::createArgs() const {
  CreateArgs a;
  a.className = L"EDIT";
  DWORD align = alignment == 1 ? ES_RIGHT : alignment == 2 ? ES_CENTER : ES_LEFT;
  a.style = WS_TABSTOP | ES_AUTOHSCROLL | align | (password ? ES_PASSWORD : 0) |
            (readOnly ? ES_READONLY : 0);
  a.text = text;
  return a;
}

void THIEdit::afterCreate() {
  SendMessageW(handle(), EM_SETLIMITTEXT, static_cast<WPARAM>(std::max(lengthLimit, 0)), 0);
}

void THIEdit::doWritten(TData& value, std::uint16_t) {
  sent_.written(toInteger(value));
}

void THIEdit::doHint(TData& value, std::uint16_t) {
  setHint(widenUtf8(toString(value)));
}

HBRUSH THIEdit::controlColour(HDC dc, UINT msg) {
  HBRUSH brush = THIWin::controlColour(dc, msg);
  if (shownUnsent_) SetTextColor(dc, resolveColour(unsentColour));
  return brush;
}

void THIEdit::doText(TData& value, std::uint16_t) {
  std::string bytes = toString(value);
  bool whole = sent_.takeWhole(bytes.size());
  HWND h = handle();
  if (!h) return;
  bool wasUnsent = shownUnsent_;
  shownUnsent_ = !whole && unsentColour != 0;
  std::wstring t = widen1251(bytes);
  // The caret rule asks the edit control itself, through its class's procedure: a press pays
  // for this on its way, and the element has nothing to add to these two messages.
  DWORD selStart = 0;
  callClassProc(EM_GETSEL, reinterpret_cast<WPARAM>(&selStart), 0);
  settingText_ = true;
  SetWindowTextW(h, t.c_str());
  settingText_ = false;
  callClassProc(EM_SETSEL, selStart, selStart);
  // The new text is painted anew, in the colour of the moment; a colour that changed while the
  // text did not needs the whole field painted.
  if (shownUnsent_ != wasUnsent) InvalidateRect(h, nullptr, TRUE);
}

void THIEdit::onCommand(WORD code) {
  // Without a link the text has nowhere to go; reading it back would be work for nothing.
  if (code != EN_CHANGE || settingText_ || !onChange.connected()) return;
  int len = GetWindowTextLengthW(handle());
  std::wstring t(static_cast<std::size_t>(len) + 1, L'\0');
  GetWindowTextW(handle(), t.data(), len + 1);
  t.resize(static_cast<std::size_t>(len));
  TData value = TData::fromStr(narrow1251(t));
  fire(onChange, value);
}

// ---- THILabel ----------------------------------------------------------------------------

THIWin::CreateArgs THILabel::createArgs() const {
  CreateArgs a;
  a.className = L"STATIC";
  DWORD align = alignment == 1 ? SS_RIGHT : alignment == 2 ? SS_CENTER : SS_LEFTNOWORDWRAP;
  a.style = align | SS_NOPREFIX;
  a.text = caption;
  return a;
}

void THILabel::afterCreate() {
  if (autoSize) fitToText();
}

void THILabel::setCaption(const std::wstring& text) {
  caption = text;
  if (!handle()) return;
  SetWindowTextW(handle(), caption.c_str());
  if (autoSize) fitToText();
}

void THILabel::fitToText() {
  HWND h = handle();
  std::wstring measured = caption;
  if (font.style & kItalic) measured += L' ';
  SIZE size{};
  {
    WindowDc dc(h);
    if (!dc.get()) return;  // nothing to measure with: the label keeps its size
    SelectedObject selected(dc.get(), fontHandle());
    GetTextExtentPoint32W(dc.get(), measured.c_str(), static_cast<int>(measured.size()), &size);
  }
  // The top-left corner stays where it is.
  SetWindowPos(h, nullptr, 0, 0, size.cx + 1, size.cy + 1,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace elements::win
