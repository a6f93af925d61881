// The panel's controls as every in-process test names them, whichever window port runs the
// scheme: one enum in creation order, the names the tests print and compare, and the command a
// press on each command button writes. Each kit's fixture maps a name to its own element.
#pragma once

#include <string>

namespace testsupport {

// The scheme's controls by name, in creation order.
enum class Ctl {
  PortList,
  ForwardButton,
  CommandEcho,
  BackButton,
  RightButton,
  LeftButton,
  SpeedButton,
  CommandLabel
};

inline const char* nameOf(Ctl c) {
  switch (c) {
    case Ctl::PortList:
      return "PortList";
    case Ctl::ForwardButton:
      return "ForwardButton";
    case Ctl::CommandEcho:
      return "CommandEcho";
    case Ctl::BackButton:
      return "BackButton";
    case Ctl::RightButton:
      return "RightButton";
    case Ctl::LeftButton:
      return "LeftButton";
    case Ctl::SpeedButton:
      return "SpeedButton";
    case Ctl::CommandLabel:
      return "CommandLabel";
  }
  return "?";
}

// The five command buttons, in creation order.
inline constexpr Ctl kButtons[] = {Ctl::ForwardButton, Ctl::BackButton, Ctl::RightButton,
                                   Ctl::LeftButton, Ctl::SpeedButton};
// The focusable controls, in creation order.
inline constexpr Ctl kFocusable[] = {Ctl::PortList,   Ctl::ForwardButton, Ctl::CommandEcho,
                                     Ctl::BackButton, Ctl::RightButton,   Ctl::LeftButton,
                                     Ctl::SpeedButton};
inline constexpr Ctl kAllControls[] = {Ctl::PortList,    Ctl::ForwardButton, Ctl::CommandEcho,
                                       Ctl::BackButton,  Ctl::RightButton,   Ctl::LeftButton,
                                       Ctl::SpeedButton, Ctl::CommandLabel};

// The command a press on a command button writes; every release writes "5\n".
inline std::string pressCommand(Ctl button) {
  switch (button) {
    case Ctl::ForwardButton:
      return "1\n";
    case Ctl::BackButton:
      return "2\n";
    case Ctl::RightButton:
      return "3\n";
    case Ctl::LeftButton:
      return "4\n";
    case Ctl::SpeedButton:
      return "6\n";
    default:
      return "";
  }
}

// The element of control `c` in a built scheme, as the kit's window element `Element`: the
// scheme is the same on every port, only its elements' types are the kit's.
template <class Element, class Scheme>
Element* controlOf(const Scheme& s, Ctl c) {
  switch (c) {
    case Ctl::PortList:
      return s.PortList.get();
    case Ctl::ForwardButton:
      return s.ForwardButton.get();
    case Ctl::CommandEcho:
      return s.CommandEcho.get();
    case Ctl::BackButton:
      return s.BackButton.get();
    case Ctl::RightButton:
      return s.RightButton.get();
    case Ctl::LeftButton:
      return s.LeftButton.get();
    case Ctl::SpeedButton:
      return s.SpeedButton.get();
    case Ctl::CommandLabel:
      return s.CommandLabel.get();
  }
  return nullptr;
}

}  // namespace testsupport
