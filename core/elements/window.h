// THIWin: the common base of every window element, declared once for every platform. An element
// owns its settings (plain fields the scheme writes once, right after constructing the element),
// its links and its rules; init() asks the platform's window port for the native control that
// shows it (NativeControl), and from then on the port tells the element what the operator did by
// calling the element's event methods (pressed, released, keyStroke, ...), and the element asks
// the port for what it needs shown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/elements/window_settings.h"

namespace elements {

class THIWin;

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

// The frame a control is drawn with, decided from its frame settings and what its kind draws by
// itself (the port turns it into its platform's edges).
enum class Frame : std::uint8_t {
  Own,          // what the control kind draws itself
  Bare,         // no edge at all
  Sunken,       // the sunken 3-D edge
  StaticEdge,   // a thin static edge
  DialogFrame,  // a dialog frame
  Both,         // the sunken edge and a dialog frame
};

// Mode 0 (Sunken) puts the sunken edge on a control that has no 3-D face of its own, and the
// extra frame is applied last, replacing any edge; mode 1 (Plain) takes the edge off a control
// that is not framed by its kind; mode 2 leaves the kind's own.
Frame decideFrame(FrameMode mode, ExtraFrame extra, bool startsWith3d, bool startsFramed);

// A native control as the element sees it: what the element asks of its platform. Made by the
// port (makeNative) in the element's init(); every request a kind does not have is a no-op here.
class NativeControl {
 public:
  virtual ~NativeControl() = default;

  // Whether the native control exists: made, and not destroyed since (a control the system
  // refused, or one whose window is gone, does nothing and cannot start the chassis).
  virtual bool exists() const = 0;
  // Whether keyboard navigation may stop here: a tab stop, enabled and visible.
  virtual bool isFocusCandidate() const = 0;
  virtual void takeFocus() = 0;
  // The element's hint changed: the tooltip shows it from now on (none for an empty one).
  virtual void showHint() = 0;

  // A drop-down list: appends an item (the list sorts it in when it is sorted), selects one
  // without firing anything, and reads the selection back; postSelection has the element's
  // selectionMade() called from the queue, after what is being handled now.
  virtual void addItem(const std::wstring& /*item*/) {}
  virtual void selectItem(int /*index*/) {}
  virtual int selectedIndex() const { return -1; }
  virtual std::wstring selectedText() const { return {}; }
  virtual void postSelection() {}

  // A one-line edit: replaces its text, keeping the caret where it was, in the colour the
  // element's textColour() gives now; and its text as the operator left it.
  virtual void showText(const std::wstring& /*text*/) {}
  virtual std::wstring text() const { return {}; }

  // A label: shows the caption again; measures a text in the label's font (false: it cannot);
  // takes a new size, its top-left corner staying where it is.
  virtual void showCaption() {}
  virtual bool measure(const std::wstring& /*text*/, int& /*width*/, int& /*height*/) {
    return false;
  }
  virtual void resize(int /*width*/, int /*height*/) {}

  // A push button: the program lost the activation and the element reported the release that
  // will not come (when `wasHeld`); the pointer the button still holds is let go, so that the
  // release goes where the operator is now and writes no second stop.
  virtual void letGoOfPointer(bool /*wasHeld*/) {}

  // A main window: shows it as its initial state says (the start step), and destroys it with
  // every control on it.
  virtual void showWindow() {}
  virtual void destroyWindow() {}
};

class THIWin : public WindowSettings {
 public:
  explicit THIWin(THIWin* parent);
  virtual ~THIWin();
  THIWin(const THIWin&) = delete;
  THIWin& operator=(const THIWin&) = delete;

  // Makes the native control from the settings.
  virtual void init();

  THIWin* parentElement() const { return parent_; }
  virtual ControlKind kind() const = 0;
  // The native control, once init() made it; the port's own type behind it.
  NativeControl* native() const { return native_.get(); }
  // Whether the native control exists (see NativeControl::exists).
  bool exists() const { return native_ && native_->exists(); }

  // The keyboard navigation this element offers its controls (a main window's); none here.
  virtual KeyNavigation* keyNavigation() const { return nullptr; }
  // The navigation that applies here: the nearest one up the parents.
  KeyNavigation* navigation() const;

  // Whether keyboard navigation may stop here: a tab stop, enabled and visible.
  bool isFocusCandidate() const { return native_ && native_->isFocusCandidate(); }
  // Gives this control the keyboard focus.
  void takeFocus() {
    if (native_) native_->takeFocus();
  }

  // Replaces the hint: the tooltip shows the new text from now on; an empty hint shows none.
  void setHint(std::wstring text);

  // The colour its text is drawn in now: the font's.
  virtual Colour textColour() const { return font.colour; }
  // The font this element's text is drawn with: its own, or its parent's when it takes that.
  const TFontRec& shownFont() const;

  // Events from the port.
  // A key on this control, before the control's own handling: true when navigation took it.
  bool keyStroke(const KeyStroke& key);
  // This control received the keyboard focus.
  void focused();
  // The program stopped being the active application.
  virtual void appDeactivated() {}

 protected:
  // The native control goes: each kind calls this first thing in its destructor, so that the
  // native control's last messages never reach an element that is half gone.
  void dropNative() { native_.reset(); }

 private:
  THIWin* parent_;
  std::unique_ptr<NativeControl> native_;
};

}  // namespace elements
