// The GTK 3 window port's native controls: the base every one shares (gtk::Window), one GTK
// widget per element. Controls are GTK's own widgets (GtkComboBoxText, GtkLabel, GtkEntry,
// GtkButton), placed in the main window's client area at the pixel box their settings give. The
// native control sees their events first, through signal handlers that run before the widget's
// own handling, tells its element, and lets that handling go on.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "core/elements/window.h"
#include "platform/linux/window/look.h"

namespace elements::gtk {

// An icon as the main window takes it: its images, largest last. Kept by the port for the
// process.
using Icon = GList*;

class Widget : public NativeControl {
 public:
  explicit Widget(THIWin& element) : element_(element) {}
  ~Widget() override;
  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;

  // Builds the widget from the element's settings.
  virtual void create();

  bool exists() const override { return widget_ != nullptr; }
  bool isFocusCandidate() const override;
  void takeFocus() override;
  void showHint() override;

  // The control's widget (for a drop-down list the combo box, not its inner button).
  GtkWidget* handle() const { return widget_; }
  THIWin& element() const { return element_; }
  // The element whose widget this is or holds, if any.
  static THIWin* fromWidget(GtkWidget* widget);
  // The native control of an element, if it has one.
  static Widget* of(const THIWin& element) { return static_cast<Widget*>(element.native()); }

  // Where the controls go (a main window's).
  virtual GtkWidget* clientArea() const { return nullptr; }
  // A control's box changed: lay the client area out again.
  virtual void relayout() {}

  // The box the control takes in the main window's client area.
  GdkRectangle box() const { return box_; }
  // What sits in the client area: the widget, or a box around it that carries its cursor.
  GtkWidget* placed() const { return placed_; }

  // The colours and font are set again from the settings and the theme's colours now (the
  // theme changed, or the element's text colour did).
  void restyle();

 protected:
  struct CreateArgs {
    GtkWidget* widget = nullptr;
    bool tabStop = false;
    // Whether the control starts with a 3-D face of its own (a push button does), so that
    // frame mode 0 leaves it as it is.
    bool startsWith3d = false;
    // Whether the kind starts with a frame of its own (a list, an edit).
    bool startsFramed = false;
  };
  virtual CreateArgs createArgs() { return {}; }
  // After the widget exists and is placed, before it is shown: what only this kind does.
  virtual void afterCreate() {}
  // The CSS of this control beyond colours, font and frame.
  virtual std::string extraCss() const { return {}; }
  // Whether the control draws the theme's colours rather than its colour settings (a push
  // button keeps the system's button colours).
  virtual bool themeColours() const { return false; }

  void setBox(GdkRectangle box);
  // Takes the widget as the element's own: bound to the element, watched for its destruction.
  void adoptWidget(GtkWidget* widget);
  // Styles `root` and every part of it from the settings: colours, font, frame.
  void applyStyle(GtkWidget* root);

 private:
  static void onDestroy(GtkWidget* widget, gpointer self);
  std::string css() const;

  THIWin& element_;
  GtkWidget* widget_ = nullptr;
  GtkWidget* placed_ = nullptr;  // what sits in the client area: the widget's box
  GtkCssProvider* style_ = nullptr;
  std::string loadedCss_;
  GdkRectangle box_{0, 0, 0, 0};
  Frame frame_ = Frame::Own;
  bool tabStop_ = false;
};

// The widget of an element's native control, if it has one.
inline GtkWidget* widgetOf(const THIWin& element) {
  Widget* native = Widget::of(element);
  return native ? native->handle() : nullptr;
}

}  // namespace elements::gtk
