// THIButton: a command button. A press of any mouse button (0 left, 1 right, 2 middle) fires
// mouse-down with its number, its release fires mouse-up wherever the pointer is by then, and a
// release that can no longer come (the pointer was taken away, the program lost the activation)
// is reported as one: a held chassis must stop. A finger presses the first free mouse button of
// the button, and its lift or cancel releases it once.
#pragma once

#include <optional>

#include "core/elements/held_buttons.h"
#include "core/elements/main_form.h"
#include "core/values/event.h"

namespace elements {

class THIButton : public THIControl, public ButtonSettings {
 public:
  explicit THIButton(THIMainForm& form) : THIControl(form) {}
  ~THIButton() override { dropNative(); }

  THI_Event onMouseDown;  // 0 left, 1 right, 2 middle
  THI_Event onMouseUp;
  THI_Event onDblClick;
  THI_Event onClick;

  ControlKind kind() const override { return ControlKind::PushButton; }

  // Whether a mouse-down has fired with no mouse-up since, for any mouse button.
  bool held() const { return held_.any(); }

  // Events from the port.
  void pressed(int button);
  void released(int button);
  // The second press of a double click (which fires no mouse-down); a touch's second tap holds
  // the button as a press would, so that its lift still lets go.
  void doubleClicked(int button, std::optional<HeldButtons::TouchId> touch = std::nullopt);
  void touchBegan(HeldButtons::TouchId touch);
  void touchEnded(HeldButtons::TouchId touch);
  // The releases of the held buttons will never come here: one is reported in their place.
  void releaseLost();
  void clicked();
  void appDeactivated() override;

 private:
  void fireButton(const THI_Event& ev, int button);
  HeldButtons held_;
};

}  // namespace elements
