// Keyboard focus navigation of the main window, switched on as the scheme's last building step.
// The candidates are the window's controls that are tab stops, enabled and visible, in creation
// order; which keys move between them is decided by focus_rules. The window kit hands every key
// of a control here first, as a KeyStroke, whichever kit the build picks.
#pragma once

#include <vector>

#include "element_kit.h"

namespace panel {

class FocusNavigation : public elements::kit::KeyNavigation {
 public:
  explicit FocusNavigation(elements::kit::THIMainForm& form);

  bool filterKey(elements::kit::THIWin& control, const elements::kit::KeyStroke& key) override;
  void controlFocused(elements::kit::THIWin& control) override;
  void windowFocused() override;
  void panelDeactivated() override;

  const std::vector<elements::kit::THIWin*>& candidates() const { return candidates_; }
  elements::kit::THIWin* current() const { return current_; }

 private:
  std::vector<elements::kit::THIWin*> candidates_;
  elements::kit::THIWin* current_ = nullptr;
  // Keys whose key-down was consumed: their key-up is consumed too, wherever it lands.
  std::vector<unsigned> consumedDown_;
  bool dropTabChar_ = false;
};

}  // namespace panel
