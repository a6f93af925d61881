// THIWin: the common base of every window element. An element owns one window; its settings are
// plain fields that the scheme writes once, right after constructing the element, and init()
// turns them into the window.
//
// Controls are the standard Windows classes ("COMBOBOX", "STATIC", "EDIT", "BUTTON"),
// subclassed so that the element sees their messages first and then lets the control's own
// processing (the class's window procedure) go on.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/win32/window/gdi.h"
#include "core/elements/window_settings.h"

namespace elements::win {

class THIWin;

// The settings, the key stroke and the navigation interface of every kit
// (core/elements/window_settings.h) are this kit's names too.
using namespace common;
// Keyboard focus navigation of a main window, consulted by each of its controls.
using KeyNavigation = KeyNavigationOf<THIWin>;

class THIWin : public WindowSettings {
 public:
  explicit THIWin(THIWin* parent);
  virtual ~THIWin();
  THIWin(const THIWin&) = delete;
  THIWin& operator=(const THIWin&) = delete;

  // Builds or configures the window from the settings.
  virtual void init();

  HWND handle() const { return hwnd_; }
  THIWin* parentElement() const { return parent_; }
  virtual ControlKind kind() const = 0;
  HFONT fontHandle() const;

  // The keyboard navigation this element offers its controls (a main window's); none here.
  virtual KeyNavigation* keyNavigation() const { return nullptr; }

  // The tooltip that shows the hint, if there is one.
  HWND tooltip() const { return tooltip_; }
  // Replaces the hint: the tooltip shows the new text from now on (made on the first text that
  // is not empty); an empty hint shows no tooltip.
  void setHint(std::wstring text);

  // The element whose window this is, if any.
  static THIWin* fromHandle(HWND hwnd);
  // Whether keyboard navigation may stop here: a tab stop, enabled and visible.
  bool isFocusCandidate() const;
  // Gives this control the keyboard focus.
  void takeFocus();

  // Answers the parent's WM_CTLCOLOR* for this control: sets the DC's colours and returns a
  // brush this element owns, or nullptr to leave the default colours.
  virtual HBRUSH controlColour(HDC dc, UINT msg);
  // A WM_COMMAND notification that the control sent to its parent.
  virtual void onCommand(WORD /*code*/) {}
  // The program stopped being the active application.
  virtual void onAppDeactivated() {}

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
  virtual CreateArgs createArgs() const = 0;
  // After the window exists, before it is shown: what only this kind does.
  virtual void afterCreate() {}
  // A message of the control, before the control's own processing. Set handled to swallow it.
  virtual LRESULT handleMessage(UINT msg, WPARAM wp, LPARAM lp, bool& handled);

  // The control's own processing of a message, straight to its class's window procedure: for
  // what an element asks of its own control, without passing through the element again.
  LRESULT callClassProc(UINT msg, WPARAM wp, LPARAM lp);
  // The main window's keyboard navigation, if it has been switched on.
  KeyNavigation* navigation() const;
  void bindHandle(HWND hwnd);
  void forgetHandle() { hwnd_ = nullptr; }
  GdiObject<HFONT>& ownFont() { return font_; }
  // Answers WM_SETCURSOR with the cursor setting, if there is one: true when it did.
  bool applyCursor(LPARAM lp);
  // Shows the hint as a tooltip over this control; `owner` is the window the tooltip goes with.
  void addTooltip(HWND owner);
  ColourBrush& backgroundBrush() { return brush_; }

 private:
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  HWND hwnd_ = nullptr;
  WNDPROC classProc_ = nullptr;  // the window's procedure before the element's replaced it
  THIWin* parent_;
  GdiObject<HFONT> font_;
  ColourBrush brush_;
  HCURSOR cursor_ = nullptr;  // loaded once from the cursor setting
  HWND tooltip_ = nullptr;    // owned by the main window, so it goes with it
};

}  // namespace elements::win
