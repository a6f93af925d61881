#include "core/elements/button.h"

namespace elements {

void THIButton::fireButton(const THI_Event& ev, int button) {
  TData value = TData::fromInt(button);
  fire(ev, value);
}

void THIButton::pressed(int button) {
  held_.press(button);
  fireButton(onMouseDown, button);
}

void THIButton::released(int button) {
  held_.release(button);
  fireButton(onMouseUp, button);
}

void THIButton::doubleClicked(int button, std::optional<HeldButtons::TouchId> touch) {
  if (touch) held_.touchBegan(*touch);
  fireButton(onDblClick, button);
}

void THIButton::touchBegan(HeldButtons::TouchId touch) {
  int button = held_.touchBegan(touch);
  if (button >= 0) fireButton(onMouseDown, button);
}

void THIButton::touchEnded(HeldButtons::TouchId touch) {
  // A lift whose release was reported already (as a lost one) writes no second stop.
  int button = held_.touchEnded(touch);
  if (button >= 0) fireButton(onMouseUp, button);
}

void THIButton::releaseLost() {
  int button = held_.takeLostRelease();
  if (button >= 0) fireButton(onMouseUp, button);
}

void THIButton::clicked() {
  TData none;
  fire(onClick, none);
}

void THIButton::appDeactivated() {
  // The releases of this press will not come: report one, then let go of the pointer the button
  // still holds, so that its release goes to whatever has the focus now.
  bool wasHeld = held_.any();
  releaseLost();
  if (exists()) native()->letGoOfPointer(wasHeld);
}

}  // namespace elements
