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

#include "platform/linux/window/look.h"
#include "core/elements/window_settings.h"

namespace elements::gtk {

class THIWin;

// The settings, the key stroke and the navigation interface of every kit
// (core/elements/window_settings.h) are this kit's names too.
using namespace common;
// Keyboard focus navigation of a main window, consulted by each of its controls.
using KeyNavigation = KeyNavigationOf<THIWin>;

// An icon as the main window takes it: its images, largest last. Kept by the kit for the
// process.
using Icon = GList*;

class THIWin : public WindowSettings {
 public:
  explicit THIWin(THIWin* parent);
  virtual ~THIWin();
  THIWin(const THIWin&) = delete;
  THIWin& operator=(const THIWin&) = delete;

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

  // Replaces the hint: the widget's tooltip shows the new text from now on; an empty hint shows
  // no tooltip.
  void setHint(std::wstring text);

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
