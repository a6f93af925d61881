// Keyboard focus navigation of the main window, switched on as the scheme's last building step.
// The candidates are the window's controls that are tab stops, enabled and visible, in creation
// order; which keys move between them is decided by focus_rules. The window port hands every key
// of a control here first, as a KeyStroke.
#pragma once

#include <vector>

#include "core/elements/main_form.h"

namespace panel {

class FocusNavigation : public elements::KeyNavigation {
 public:
  explicit FocusNavigation(elements::THIMainForm& form);

  bool filterKey(elements::THIWin& control, const elements::KeyStroke& key) override;
  void controlFocused(elements::THIWin& control) override;
  void windowFocused() override;
  void panelDeactivated() override;

  const std::vector<elements::THIWin*>& candidates() const { return candidates_; }
  elements::THIWin* current() const { return current_; }

 private:
  std::vector<elements::THIWin*> candidates_;
  elements::THIWin* current_ = nullptr;
  // Keys whose key-down was consumed: their key-up is consumed too, wherever it lands.
  std::vector<unsigned> consumedDown_;
  bool dropTabChar_ = false;
};

}  // namespace panel
