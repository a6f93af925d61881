// The mouse buttons that a push button has reported pressed and not yet released (0 left,
// 1 right, 2 middle), and the rule for releases that will never come, the same on every kit.
#pragma once

namespace elements::common {

class HeldButtons {
 public:
  void press(int button) { bits_ |= 1u << button; }
  void release(int button) { bits_ &= ~(1u << button); }
  bool any() const { return bits_ != 0; }

  // The held buttons' releases will not come (the pointer was taken away, the panel lost the
  // focus): one release is reported in their place, which is enough to let go of the press, for
  // the first held button of left, right and middle, and every held button is forgotten. -1 when
  // none is held: nothing to report.
  int takeLostRelease() {
    if (bits_ == 0) return -1;
    int button = (bits_ & 1u) ? 0 : (bits_ & 2u) ? 1 : 2;
    bits_ = 0;
    return button;
  }

 private:
  unsigned bits_ = 0;
};

}  // namespace elements::common
