// THIMainForm on GTK 3: the panel's main window, a top-level GtkWindow whose client area holds
// the controls at their pixel boxes. It keeps the close protocol, reports a held button's lost
// release when the panel loses the focus to another program, and shows itself in the start step.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "core/elements/close_protocol.h"
#include "core/values/event.h"
#include "platform/linux/window/thiwin.h"

namespace elements::gtk {

class THIMainForm : public THIWin, public MainFormSettings, public CloseProtocol {
 public:
  THIMainForm();
  ~THIMainForm() override;

  // The settings besides the common ones (MainFormSettings), written before init() makes the
  // window, and the icon, a setting of this kit's own kind.
  Icon icon = nullptr;

  // Fires in the start step, before the window shows itself. The close protocol's links and its
  // let-go hook are CloseProtocol's.
  THI_Event onStart;

  // Switched on by the scheme as its last building step.
  KeyNavigation* navigation = nullptr;
  KeyNavigation* keyNavigation() const override { return navigation; }

  // Makes the window, hidden until the start step, from the settings.
  void init() override;
  ControlKind kind() const override { return ControlKind::Form; }

  // The controls built on this window, in creation order.
  const std::vector<THIWin*>& controls() const { return controls_; }
  void addControl(THIWin* control) { controls_.push_back(control); }
  void removeControl(THIWin* control);
  GtkWidget* clientArea() const override { return client_; }
  void relayout() override;

  // A close request, as the window manager's close (fromUser) or an owner's. Returns whether it
  // was accepted.
  bool requestClose(bool fromUser = true);
  // The session ends (a signal, the display going away): the let-go hook runs, the gate closes
  // and the process ends with exit code 0.
  [[noreturn]] void endSession();
  // The display is gone: no window can be used any more. The gate closes and the let-go hook
  // runs, which then stops a moving chassis straight at the port.
  void displayLost();
  // Every command button held down lets go now, as when another program takes the focus.
  void letGoOfHeldButtons();

  // The client area the window gets for its outer size: what the same window has on Windows
  // inside its frame (a 3-pixel fixed frame each side and a 19-pixel caption), since the frame
  // here belongs to the window manager and differs from one to another.
  static constexpr int kFrameWidth = 3;
  static constexpr int kCaptionHeight = 19;

 protected:
  CreateArgs createArgs() override { return {}; }

 private:
  static void startProcedure(void* self);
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

  GtkWidget* client_ = nullptr;
  GtkStyleContext* themeWatch_ = nullptr;
  std::vector<THIWin*> controls_;
};

}  // namespace elements::gtk
