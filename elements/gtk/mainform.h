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

// An icon as the window takes it: its images, largest last. Kept by the kit for the process.
using Icon = GList*;

class THIMainForm : public THIWin {
 public:
  THIMainForm();
  ~THIMainForm() override;

  // Settings besides the common ones. Caption, border style, icon and taskbar option take
  // effect at once when set through their setters.
  void setCaption(const std::wstring& text);
  void setBorderStyle(std::uint8_t style);
  void setIcon(Icon icon);
  void setTaskbarOption(std::uint8_t option);
  std::uint8_t taskbarOption = 0;
  bool dragByClientArea = false;
  std::uint8_t opacity = 255;
  std::uint8_t initialState = 0;  // 0 normal, 1 minimised, 2 maximised
  std::wstring positionSaveName;  // empty: the position is neither restored nor saved
  bool clientSizeFlag = false;    // false: width and height are the outer size

  THI_Event onStart;
  THI_Event onClose;
  THI_Event closeQueryLink;  // read link: a non-zero answer cancels a close

  // Hook of the program, run when a close or the end of the session has been accepted and
  // before the event gate closes: the last moment anything may still be sent.
  void (*beforeLettingGo)(void* context) = nullptr;
  void* beforeLettingGoContext = nullptr;

  // Switched on by the scheme as its last building step.
  KeyNavigation* navigation = nullptr;

  void init() override;
  ControlKind kind() const override { return ControlKind::Form; }

  // The controls built on this window, in creation order.
  const std::vector<THIWin*>& controls() const { return controls_; }
  void addControl(THIWin* control) { controls_.push_back(control); }
  void removeControl(THIWin* control);
  // Where the controls go.
  GtkWidget* clientArea() const { return client_; }
  // A control's box changed: lay the client area out again.
  void relayout();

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
  void runLetGoHook();
  void applyDecorations();

  GtkWidget* client_ = nullptr;
  GtkStyleContext* themeWatch_ = nullptr;
  std::vector<THIWin*> controls_;
  std::uint8_t borderStyle_ = 0;
  bool closeAccepted_ = false;
};

}  // namespace elements::gtk
