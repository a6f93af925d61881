/*
 * Keyboard focus navigation of the main window. The constructor takes the focus candidates once.
 * filterKey turns a key-down into a move through focus_rules and gives the focus to the candidate
 * it reaches, then swallows that key's key-up and any Tab character that follows. controlFocused
 * keeps current_ in step with focus that arrives by other means, and windowFocused gives it back
 * when the window is focused again.
 */
#include "core/panel/focus_navigation.h"

#include <algorithm>

#include "core/panel/focus_rules.h"

namespace panel {

using elements::ControlKind;
using elements::KeyStroke;
using elements::THIWin;

namespace {

NavKey keyOf(KeyStroke::Key key) {
  switch (key) {
    case KeyStroke::Key::Tab:
      return NavKey::Tab;
    case KeyStroke::Key::Left:
      return NavKey::Left;
    case KeyStroke::Key::Right:
      return NavKey::Right;
    case KeyStroke::Key::Up:
      return NavKey::Up;
    case KeyStroke::Key::Down:
      return NavKey::Down;
    case KeyStroke::Key::PageUp:
      return NavKey::PageUp;
    case KeyStroke::Key::PageDown:
      return NavKey::PageDown;
    case KeyStroke::Key::Other:
      break;
  }
  return NavKey::Other;
}

NavControl controlOf(const THIWin& w) {
  // A positive tab order outranks the control's kind, so from such a control only Tab moves the
  // focus away.
  if (w.tabOrder > 0) return NavControl::ExplicitTabOrder;
  switch (w.kind()) {
    case ControlKind::PushButton:
      return NavControl::PushButton;
    case ControlKind::SingleLineEdit:
      return NavControl::SingleLineEdit;
    case ControlKind::DropDownList:
      return NavControl::DropDownList;
    default:
      return NavControl::Other;
  }
}

}  // namespace

FocusNavigation::FocusNavigation(elements::THIMainForm& form) {
  for (THIWin* c : form.controls()) {
    // The list is taken once, in controls() order; a control hidden or disabled afterwards stays
    // in it.
    if (c->isFocusCandidate()) candidates_.push_back(c);
  }
  if (!candidates_.empty()) current_ = candidates_.front();
}

bool FocusNavigation::filterKey(THIWin& control, const KeyStroke& key) {
  switch (key.phase) {
    case KeyStroke::Phase::Down: {
      NavModifiers mods{key.shift, key.ctrl, key.alt};
      NavMove move = navigationMove(controlOf(control), keyOf(key.key), mods);
      if (move == NavMove::LeftToControl) return false;
      auto it = std::find(candidates_.begin(), candidates_.end(), &control);
      // A key on a control that is not a candidate is left to that control.
      if (it == candidates_.end()) return false;
      std::size_t from = static_cast<std::size_t>(it - candidates_.begin());
      THIWin* to = candidates_[nextCandidate(from, candidates_.size(), move)];
      // A code is stored at most once, even if several key-downs of it arrive before the key-up,
      // so a single key-up clears it.
      if (std::find(consumedDown_.begin(), consumedDown_.end(), key.code) == consumedDown_.end())
        consumedDown_.push_back(key.code);
      // A Tab move also drops the next Tab character, so the newly focused control does not
      // receive it as input.
      if (key.key == KeyStroke::Key::Tab) dropTabChar_ = true;
      to->takeFocus();
      return true;
    }
    case KeyStroke::Phase::Up: {
      auto it = std::find(consumedDown_.begin(), consumedDown_.end(), key.code);
      if (it == consumedDown_.end()) return false;
      // With one entry per code, erasing it ends the swallowing for that key.
      consumedDown_.erase(it);
      return true;
    }
    case KeyStroke::Phase::Char:
      if (key.tabCharacter && dropTabChar_) {
        dropTabChar_ = false;
        return true;
      }
      return false;
  }
  return false;
}

void FocusNavigation::controlFocused(THIWin& control) {
  if (std::find(candidates_.begin(), candidates_.end(), &control) != candidates_.end())
    current_ = &control;
}

void FocusNavigation::panelDeactivated() {
  // Remembered key-downs whose key-ups went elsewhere would otherwise swallow a later key-up of
  // the same key in whichever control has the focus then.
  consumedDown_.clear();
  dropTabChar_ = false;
}

void FocusNavigation::windowFocused() {
  // exists() guards against a remembered candidate whose native control is not there.
  if (current_ && current_->exists()) current_->takeFocus();
}

}  // namespace panel
