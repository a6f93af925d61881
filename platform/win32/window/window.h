// The Win32 window port: the native control behind every window element. An element
// (core/elements) owns one win::Window, made by port::makeNative from its settings; the window
// does the platform's mechanics (the HWND, its font, brush, cursor and tooltip) and tells its
// element what the operator did by calling the element's event methods.
//
// Controls are the standard Windows classes ("COMBOBOX", "STATIC", "EDIT", "BUTTON"),
// subclassed so that the window sees their messages first and then lets the control's own
// processing (the class's window procedure) go on.
#pragma once

#include <windows.h>

#include <string>

#include "core/elements/window.h"
#include "platform/win32/window/gdi.h"

namespace elements::win {

class Window : public NativeControl {
 public:
  explicit Window(THIWin& element) : element_(element) {}
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Makes the control from its element's settings, as a child of the parent element's window.
  // A control the system refuses stays windowless (exists() false).
  virtual void create();

  HWND handle() const { return hwnd_; }
  THIWin& element() const { return element_; }
  HFONT fontHandle() const;
  // The tooltip that shows the hint, if there is one.
  HWND tooltip() const { return tooltip_; }

  // The window of an element, once its native control is made; every native control of this
  // port is one.
  static Window* of(const THIWin& element) { return static_cast<Window*>(element.native()); }
  // The element whose control this window is, if any.
  static THIWin* elementOf(HWND hwnd);

  bool exists() const override { return hwnd_ != nullptr; }
  bool isFocusCandidate() const override;
  void takeFocus() override;
  void showHint() override;

  // Answers the parent's WM_CTLCOLOR* for this control: sets the DC's colours and returns a
  // brush this window owns, or nullptr to leave the default colours.
  virtual HBRUSH controlColour(HDC dc, UINT msg);
  // A WM_COMMAND notification that the control sent to its parent.
  virtual void onCommand(WORD /*code*/) {}

 protected:
  struct CreateArgs {
    const wchar_t* className = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::wstring text;
    // Whether the control starts with a 3-D face of its own (a push button does), so that
    // frame mode 0 leaves it as it is.
    bool startsWith3d = false;
  };
  virtual CreateArgs createArgs() const { return {}; }
  // After the window exists, before it is shown: what only this kind does.
  virtual void afterCreate() {}
  // A message of the control, before the control's own processing. Set handled to swallow it.
  virtual LRESULT handleMessage(UINT msg, WPARAM wp, LPARAM lp, bool& handled);

  // The control's own processing of a message, straight to its class's window procedure: for
  // what the port asks of its own control, without passing through the subclass again.
  LRESULT callClassProc(UINT msg, WPARAM wp, LPARAM lp);
  void bindHandle(HWND hwnd) { hwnd_ = hwnd; }
  void forgetHandle() { hwnd_ = nullptr; }
  GdiObject<HFONT>& ownFont() { return font_; }
  // Answers WM_SETCURSOR with the cursor setting, if there is one: true when it did.
  bool applyCursor(LPARAM lp);
  ColourBrush& backgroundBrush() { return brush_; }

 private:
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  // Shows the hint as a tooltip over this control; `owner` is the window the tooltip goes with.
  void addTooltip(HWND owner);
  HWND parentHandle() const;

  THIWin& element_;
  HWND hwnd_ = nullptr;
  WNDPROC classProc_ = nullptr;  // the window's procedure before the port's replaced it
  GdiObject<HFONT> font_;
  ColourBrush brush_;
  HCURSOR cursor_ = nullptr;  // loaded once from the cursor setting
  HWND tooltip_ = nullptr;    // owned by the main window, so it goes with it
};

// An element's window, tooltip and font as this port made them (null before init() and once
// the window is gone): what a test of the port reads back.
HWND handleOf(const THIWin& element);
HWND tooltipOf(const THIWin& element);
HFONT fontOf(const THIWin& element);
// The element whose control `hwnd` is: only a window whose procedure is this port's.
inline THIWin* elementOf(HWND hwnd) {
  return Window::elementOf(hwnd);
}

}  // namespace elements::win
