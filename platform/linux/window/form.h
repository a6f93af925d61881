// The GTK 3 port's main window: a top-level GtkWindow whose client area holds the controls at
// their pixel boxes. It turns the window manager's close, the keys, the focus and the theme's
// changes into its element's events (THIMainForm), and shows itself in the start step.
#pragma once

#include <gtk/gtk.h>

#include "core/elements/main_form.h"
#include "platform/linux/window/widget.h"

namespace elements::gtk {

class Form : public Widget {
 public:
  explicit Form(THIMainForm& form) : Widget(form), form_(form) {}
  ~Form() override;

  void create() override;
  void showWindow() override;
  void destroyWindow() override;

  GtkWidget* clientArea() const override { return client_; }
  void relayout() override;

  // The client area the window gets for its outer size: what the same window has on Windows
  // inside its frame (a 3-pixel fixed frame each side and a 19-pixel caption), since the frame
  // here belongs to the window manager and differs from one to another.
  static constexpr int kFrameWidth = 3;
  static constexpr int kCaptionHeight = 19;

 private:
  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean onDestroyedFromOutside(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean onKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean onKeyRelease(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean onFocusIn(GtkWidget*, GdkEventFocus*, gpointer self);
  static gboolean onFocusOut(GtkWidget*, GdkEventFocus*, gpointer self);
  static void onSetFocus(GtkWindow*, GtkWidget* widget, gpointer self);
  static void onMoveFocus(GtkWindow* window, GtkDirectionType, gpointer);
  static void onRealize(GtkWidget*, gpointer self);
  static void onStyleUpdated(GtkWidget*, gpointer self);
  static void onThemeChanged(GtkStyleContext*, gpointer self);
  void restyleAll();
  static void onClientAllocated(GtkWidget* client, GdkRectangle* area, gpointer self);
  static gboolean onButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
  bool filterKey(GdkEventKey* event, KeyStroke::Phase phase);
  void applyDecorations();

  THIMainForm& form_;
  GtkWidget* client_ = nullptr;
  GtkStyleContext* themeWatch_ = nullptr;
};

}  // namespace elements::gtk
