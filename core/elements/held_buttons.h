// The mouse buttons that a push button has reported pressed and not yet released (0 left,
// 1 right, 2 middle), the touches that hold them, and the rules for releases that will never
// come and for fingers on a touch screen, the same on every kit.
#pragma once

#include <cstdint>

namespace elements {

class HeldButtons {
 public:
  // A touch as the kit knows it from its begin to its end (a GDK event sequence, the contact
  // number Windows puts in the mouse messages it makes from a touch).
  using TouchId = std::uintptr_t;

  void press(int button) { bits_ |= 1u << button; }
  // A release of the button also lets go of a touch that held it: its end has nothing left to
  // report.
  void release(int button) {
    bits_ &= ~(1u << button);
    if (button >= 0 && button < kButtons) touches_[button].held = false;
  }
  bool any() const { return bits_ != 0; }

  // A finger came down on the button: a press of its own, as a mouse button would make it, of
  // the first of left, right and middle not held now (so the first finger is the left button and
  // a second finger on the same button the right one). -1 when it presses nothing: all three are
  // held, as a fourth mouse button writes nothing, or this touch is held already.
  int touchBegan(TouchId touch) {
    if (buttonOf(touch) >= 0) return -1;
    for (int button = 0; button < kButtons; ++button) {
      if (bits_ & (1u << button)) continue;
      press(button);
      touches_[button] = {touch, true};
      return button;
    }
    return -1;
  }

  // The finger was lifted, wherever it is by then, or the system cancelled the touch: the button
  // it held is released. -1 when it holds none here (it began on another button, or its release
  // was reported as lost already): it writes no second stop.
  int touchEnded(TouchId touch) {
    int button = buttonOf(touch);
    if (button >= 0) release(button);
    return button;
  }

  // The held buttons' releases will not come (the pointer was taken away, the panel lost the
  // focus): one release is reported in their place, which is enough to let go of the press, for
  // the first held button of left, right and middle, and every held button and touch is
  // forgotten. -1 when none is held: nothing to report.
  int takeLostRelease() {
    if (bits_ == 0) return -1;
    int button = (bits_ & 1u) ? 0 : (bits_ & 2u) ? 1 : 2;
    bits_ = 0;
    for (Touch& t : touches_)
      t.held = false;
    return button;
  }

 private:
  static constexpr int kButtons = 3;
  struct Touch {
    TouchId id = 0;
    bool held = false;
  };
  int buttonOf(TouchId touch) const {
    for (int button = 0; button < kButtons; ++button) {
      if (touches_[button].held && touches_[button].id == touch) return button;
    }
    return -1;
  }

  unsigned bits_ = 0;
  Touch touches_[kButtons];
};

}  // namespace elements
