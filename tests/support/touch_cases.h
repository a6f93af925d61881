// What a finger on a touch screen does to the running panel, on every window port, written once
// over a small driver. Each kit's touch test implements TouchDriver with the touch input of its
// platform (the mouse messages Windows makes from a touch, signed as such, after the system has
// asked the touched window about its gestures; GTK's touch events) and instantiates the cases:
//
//   class TouchTest : public PanelTest<FakeSerialDevice>, public TouchDriver {...};
//   INSTANTIATE_TYPED_TEST_SUITE_P(Win32, TouchCases, paneltest::TouchTest);
//
// One finger at a time: Windows makes mouse messages from the first finger only. What a second
// finger or a cancelled touch does is GTK's own (tests/gtk/touch_test.cpp).
#pragma once

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/support/controls.h"

namespace testsupport {

// Where a finger is lifted.
enum class LiftAt { TheButton, AnotherButton, Background, OutsideThePanel };

inline const char* nameOf(LiftAt at) {
  switch (at) {
    case LiftAt::TheButton:
      return "on the button";
    case LiftAt::AnotherButton:
      return "on another button";
    case LiftAt::Background:
      return "on the panel's background";
    case LiftAt::OutsideThePanel:
      return "outside the panel";
  }
  return "?";
}

// What the shared cases need of a running panel with a port open (the fake's writes).
class TouchDriver {
 public:
  virtual ~TouchDriver() = default;

  // A finger comes down on command button `c` and stays there; what it caused is handled.
  virtual void fingerDown(Ctl c) = 0;
  // The finger that is down moves to `at` and is lifted there.
  virtual void liftAt(LiftAt at) = 0;
  // Another program takes the activation while the finger is down.
  virtual void loseTheFocus() = 0;
  // Every write to the port so far.
  virtual std::vector<std::string> sent() const = 0;
};

template <class Kit>
class TouchCases : public Kit {
  static_assert(std::is_base_of_v<TouchDriver, Kit>);

 protected:
  // What was written since `before` writes.
  std::vector<std::string> since(std::size_t before) const {
    std::vector<std::string> all = static_cast<const TouchDriver&>(*this).sent();
    return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
  }
};
TYPED_TEST_SUITE_P(TouchCases);

// Hold to move: the command goes out while the finger is still down, the stop at the lift, each
// once.
TYPED_TEST_P(TouchCases, AFingerOnEachButtonWritesItsCommandAtOnceAndTheStopAtTheLift) {
  TouchDriver& panel = *this;
  for (Ctl c : kButtons) {
    SCOPED_TRACE(nameOf(c));
    std::size_t before = panel.sent().size();
    panel.fingerDown(c);
    EXPECT_EQ(this->since(before), std::vector<std::string>{pressCommand(c)}) << "while held";
    panel.liftAt(LiftAt::TheButton);
    EXPECT_EQ(this->since(before), (std::vector<std::string>{pressCommand(c), "5\n"}));
  }
}

TYPED_TEST_P(TouchCases, TheLiftStopsWhereverTheFingerIsByThen) {
  TouchDriver& panel = *this;
  for (LiftAt at :
       {LiftAt::TheButton, LiftAt::AnotherButton, LiftAt::Background, LiftAt::OutsideThePanel}) {
    SCOPED_TRACE(nameOf(at));
    std::size_t before = panel.sent().size();
    panel.fingerDown(Ctl::ForwardButton);
    EXPECT_EQ(this->since(before), std::vector<std::string>{"1\n"}) << "while held";
    panel.liftAt(at);
    EXPECT_EQ(this->since(before), (std::vector<std::string>{"1\n", "5\n"}));
  }
}

// The focus lost while a finger holds a button stops the chassis then; the finger's own lift
// later has nothing left to let go of.
TYPED_TEST_P(TouchCases, AFingerLetGoOfWhenTheFocusWasLostWritesNoSecondStop) {
  TouchDriver& panel = *this;
  panel.fingerDown(Ctl::BackButton);
  panel.loseTheFocus();
  EXPECT_EQ(panel.sent(), (std::vector<std::string>{"2\n", "5\n"}));
  panel.liftAt(LiftAt::TheButton);
  EXPECT_EQ(panel.sent(), (std::vector<std::string>{"2\n", "5\n"}));
}

REGISTER_TYPED_TEST_SUITE_P(TouchCases,
                            AFingerOnEachButtonWritesItsCommandAtOnceAndTheStopAtTheLift,
                            TheLiftStopsWhereverTheFingerIsByThen,
                            AFingerLetGoOfWhenTheFocusWasLostWritesNoSecondStop);

}  // namespace testsupport
