// THIMainForm on GTK 3: the panel's main window, a top-level GtkWindow whose client area holds
// the controls at their pixel boxes. It keeps the close protocol, reports a held button's lost
// release when the panel loses the focus to another program, and shows itself in the start step.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "elements/event.h"
#include "elements/gtk/thiwin.h"

namespace elements::gtk {

// The main window's border style; the number is the setting's.
enum class BorderStyle : std::uint8_t {
  Sizable = 0,  // an ordinary window the operator can resize; every value but Dialog gives it
  Dialog = 3,   // title bar, system menu and close box; not sizable, no minimise or maximise box
};

class THIMainForm : public THIWin {
 public:
  THIMainForm();
  ~THIMainForm() override;

  // Settings besides the common ones, written before init() makes the window.
  std::wstring caption;
  BorderStyle borderStyle = BorderStyle::Sizable;
  Icon icon = nullptr;
  std::uint8_t taskbarOption = 0;  // 1: a utility window, without a taskbar entry
  bool dragByClientArea = false;
  std::uint8_t opacity = 255;     // below 255: translucent by that much
  std::uint8_t initialState = 0;  // 0 normal, 1 minimised, 2 maximised
  bool clientSizeFlag = false;    // false: width and height are the outer size; true: the client
                                  // area's

  THI_Event onStart;
  THI_Event onClose;
  ReadLink closeQueryReadLink;  // a non-zero answer cancels a close

  // Run when a close or the end of the session has been accepted and before the event gate
  // closes: the last moment anything may still be sent.
  Hook beforeLettingGo;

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
  // Whether the close protocol has accepted a close.
  bool closeAccepted() const { return closeAccepted_; }
  // The session ends (a signal, the display going away): the let-go hook runs, the gate closes
  // and the process ends with exit code 0.
  [[noreturn]] void endSession();
  // The display is gone: no window can be used any more. The gate closes and the let-go hook
  // runs, which then stops a moving chassis straight at the port.
  void displayLost();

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
  bool closeAccepted_ = false;
};

}  // namespace elements::gtk
