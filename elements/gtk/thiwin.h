// THIWin on GTK 3: the common base of every window element, with the same settings as the
// Win32 kit's. An element owns one widget; its settings are plain fields that the scheme writes
// once, right after constructing the element, and init() turns them into the widget.
//
// Controls are GTK's own widgets (GtkComboBoxText, GtkLabel, GtkEntry, GtkButton), placed in
// the main window's client area at the pixel box their settings give. The element sees their
// events first, through signal handlers that run before the widget's own handling, and lets
// that handling go on.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string>

#include "elements/gtk/look.h"

namespace elements::gtk {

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

// With FrameMode::Sunken, what is done to the extended frame last.
enum class ExtraFrame : std::uint8_t {
  Keep = 0,
  NoExtendedStyle = 1,    // no extra edge: only what the control draws itself
  StaticEdge = 2,         // a thin static edge
  DialogFrame = 3,        // a dialog frame
  SunkenDialogFrame = 4,  // the sunken edge and a dialog frame
};

// An icon as the main window takes it: its images, largest last. Kept by the kit for the
// process.
using Icon = GList*;

// Settings that a window element accepts and that have no effect in this program. The scheme
// leaves every one at the value that means "none", so each would only matter to another scheme:
// kept here, in one place, so that a reader does not look for code behind them.
struct SettingsWithoutEffect {
  std::uint8_t sideAlignment = 0;  // docking to a side of the parent; 0 none
  // Whether the element captures the mouse from a press to the release. Off: the buttons hold
  // the pointer from a press to the last release in any case, for every mouse button.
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

  // Builds or configures the widget from the settings.
  virtual void init();

  // What a main window offers the controls on it; nothing for a control.
  virtual KeyNavigation* keyNavigation() const { return nullptr; }
  // Where the controls go.
  virtual GtkWidget* clientArea() const { return nullptr; }
  // A control's box changed: lay the client area out again.
  virtual void relayout() {}

  // The control's widget (for a drop-down list the combo box, not its inner button).
  GtkWidget* handle() const { return widget_; }
  THIWin* parentElement() const { return parent_; }
  virtual ControlKind kind() const = 0;
  // Whether keyboard navigation may stop here: a tab stop (of its kind with tab order 0, or by
  // an explicit order above 0), enabled and visible.
  bool isFocusCandidate() const;
  // Gives this control the keyboard focus.
  void takeFocus();

  // The element whose widget this is or holds, if any.
  static THIWin* fromWidget(GtkWidget* widget);

  // The box the control takes in the main window's client area.
  GdkRectangle box() const { return box_; }
  // What sits in the client area: the widget, or a box around it that carries its cursor.
  GtkWidget* placed() const { return placed_; }

  // The colours and font are set again from the settings and the theme's colours now (the
  // theme changed, or a setting the element changes while running).
  void restyle();

  // The program stopped being the active application.
  virtual void onAppDeactivated() {}

 protected:
  // The look a control's frame takes from the frame settings.
  enum class Frame : std::uint8_t { Own, Bare, Plain, Sunken, StaticEdge, DialogFrame, Both };
  struct CreateArgs {
    GtkWidget* widget = nullptr;
    bool tabStop = false;
    // Whether the control starts with a 3-D face of its own (a push button does), so that
    // frame mode 0 leaves it as it is.
    bool startsWith3d = false;
    // Whether the kind starts with a frame of its own (a list, an edit).
    bool startsFramed = false;
  };
  virtual CreateArgs createArgs() = 0;
  // After the widget exists and is placed, before it is shown: what only this kind does.
  virtual void afterCreate() {}
  // The CSS of this control beyond colours, font and frame.
  virtual std::string extraCss() const { return {}; }
  // Whether the control draws the theme's colours rather than its colour settings (a push
  // button keeps the system's button colours).
  virtual bool themeColours() const { return false; }
  // The colour its text is drawn in now: the font's.
  virtual Colour textColour() const { return font.colour; }

  // The main window's keyboard navigation, if it has been switched on.
  KeyNavigation* navigation() const;
  void setBox(GdkRectangle box);
  // Takes the widget as the element's own: bound to the element, watched for its destruction.
  void adoptWidget(GtkWidget* widget);
  // Styles `root` and every part of it from the settings: colours, font, frame.
  void applyStyle(GtkWidget* root);

 private:
  static void onDestroy(GtkWidget* widget, gpointer self);
  std::string css() const;

  GtkWidget* widget_ = nullptr;
  GtkWidget* placed_ = nullptr;  // what sits in the client area: the widget, or a cursor box
  THIWin* parent_;
  GtkCssProvider* style_ = nullptr;
  std::string loadedCss_;
  GdkRectangle box_{0, 0, 0, 0};
  Frame frame_ = Frame::Own;
  bool tabStop_ = false;
};

}  // namespace elements::gtk
