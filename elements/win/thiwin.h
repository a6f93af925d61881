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

#include "elements/win/gdi.h"

namespace elements::win {

class THIWin;

// A key as keyboard focus navigation sees it. The code tells a key's release from another's.
struct KeyStroke {
  enum class Phase : std::uint8_t { Down, Up, Char };
  enum class Key : std::uint8_t { Tab, Left, Right, Up, Down, PageUp, PageDown, Other };
  Phase phase = Phase::Down;
  Key key = Key::Other;
  unsigned code = 0;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool tabCharacter = false;  // Char: the character is a Tab
};

// Keyboard focus navigation of a main window, consulted by each of its controls.
class KeyNavigation {
 public:
  virtual ~KeyNavigation() = default;
  // A key for a control; true when navigation consumed it.
  virtual bool filterKey(THIWin& control, const KeyStroke& key) = 0;
  // A control of the window received the focus.
  virtual void controlFocused(THIWin& control) = 0;
  // The main window itself received the focus.
  virtual void windowFocused() = 0;
  // The panel lost the activation: key-ups of keys pressed until now will not come here.
  virtual void panelDeactivated() = 0;
};

// The 3-D frame mode of a window element: the settings' numbers are kept behind the names.
enum class FrameMode : std::uint8_t {
  Sunken = 0,  // the sunken 3-D edge in place of a plain border
  Plain = 1,   // a plain one-pixel border in place of the sunken edge
  AsKind = 2,  // the frame the control kind makes
};

// With FrameMode::Sunken, what is done to the extended frame styles last.
enum class ExtraFrame : std::uint8_t {
  Keep = 0,
  NoExtendedStyle = 1,    // every extended style removed, the sunken edge included
  StaticEdge = 2,         // a thin static edge
  DialogFrame = 3,        // a dialog frame
  SunkenDialogFrame = 4,  // the sunken edge and a dialog frame
};

// Settings that a window element accepts and that have no effect in this program. The scheme
// leaves every one at the value that means "none", so each would only matter to another scheme:
// kept here, in one place, so that a reader does not look for code behind them.
struct SettingsWithoutEffect {
  std::uint8_t sideAlignment = 0;  // docking to a side of the parent; 0 none
  // Whether the element captures the mouse from a press to the release. Off: the buttons hold
  // the capture from a press to the last release in any case, for every mouse button.
  bool captureOption = false;
  // Main window: the name under which the position would be restored and saved; empty: neither.
  std::wstring positionSaveName;
  // Label: the text colour and underline while the mouse is over it; 0 and false: no change.
  Colour hoverColour = 0;
  bool hoverUnderline = false;
};

// How a control takes the navigation keys.
enum class ControlKind : std::uint8_t { Form, PushButton, SingleLineEdit, DropDownList, Label };

class THIWin {
 public:
  explicit THIWin(THIWin* parent);
  virtual ~THIWin();
  THIWin(const THIWin&) = delete;
  THIWin& operator=(const THIWin&) = delete;

  // Common settings, with their values at construction.
  std::int32_t left = 0, top = 0;
  std::int32_t width = 0, height = 0;  // outer size; 0 or less keeps the control kind's own
  std::int32_t tabOrder = 0;
  Colour colour = 0;  // background; a control starts with its main window's colour
  TFontRec font;
  bool parentFont = false;
  FrameMode frame3dMode = FrameMode::AsKind;
  ExtraFrame extraFrame = ExtraFrame::Keep;
  std::wstring hint;  // tooltip text; empty: no tooltip
  bool transparent = false;
  bool visible = true;
  bool enabled = true;
  std::int32_t cursor = 0;
  bool flatLook = false;
  SettingsWithoutEffect withoutEffect;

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
