// THIMainForm: the panel's main window, a top-level window that carries the taskbar entry itself.
// It keeps its controls, the close protocol and the let-go, hands the loss of the activation to
// its controls and to keyboard navigation, and shows itself in the start step.
#pragma once

#include <vector>

#include "core/elements/close_protocol.h"
#include "core/elements/window.h"
#include "core/values/event.h"

namespace elements {

class THIMainForm : public THIWin, public MainFormSettings, public CloseProtocol {
 public:
  THIMainForm();
  ~THIMainForm() override;

  // The icon, a setting of the port's own kind (port::loadIcon), written before init().
  const void* icon = nullptr;

  // Fires in the start step, before the window shows itself.
  THI_Event onStart;

  // Switched on by the scheme as its last building step.
  KeyNavigation* navigation = nullptr;
  KeyNavigation* keyNavigation() const override { return navigation; }

  // Makes the window, hidden until the start step. Without it the element stays windowless
  // (exists() false): the program checks that before it waits for messages that could never come.
  void init() override;
  ControlKind kind() const override { return ControlKind::Form; }

  // The controls built on this window, in creation order.
  const std::vector<THIWin*>& controls() const { return controls_; }
  void addControl(THIWin* control) { controls_.push_back(control); }
  void removeControl(THIWin* control);

  // Events from the port.
  // A close request, as the operator's close (fromUser: the close query is asked) or an owner's
  // (another program destroyed the window). Returns whether the close is accepted now.
  bool requestClose(bool fromUser = true);
  // The session ends (the system's session end, a signal): the let-go through the windows, every
  // window goes, and the process ends with exit code 0 unless a stop is still owed.
  [[noreturn]] void endSession();
  // The display is gone: no window can be used any more; the let-go goes straight to the port.
  void displayLost();
  // A fault (or a handler that cannot wait for the loop): the let-go straight to the port,
  // touching no window and allocating nothing.
  void letGoAtFault() { letGo(Road::Fault); }
  // The program stopped being the active application: every held button lets go, and keyboard
  // navigation forgets the keys pressed until now.
  void appDeactivated() override;
  // The window stopped being the active one (another window of the program may be).
  void windowDeactivated();
  // The window itself received the focus: true when navigation passed it on to a control.
  bool windowFocused();
  // Every command button held down lets go now, as when another program takes the focus.
  void letGoOfHeldButtons();

 private:
  static void startProcedure(void* self);
  std::vector<THIWin*> controls_;
};

// A control of a main window: registers itself with the window, which places it and tells it
// when the program loses the focus.
class THIControl : public THIWin {
 public:
  explicit THIControl(THIMainForm& form) : THIWin(&form), form_(form) { form.addControl(this); }
  ~THIControl() override { form_.removeControl(this); }
  THIMainForm& form() const { return form_; }

 private:
  THIMainForm& form_;
};

}  // namespace elements
