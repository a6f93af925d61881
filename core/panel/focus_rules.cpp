/*
 * Decides from the focused control's kind, the key and the modifiers whether the key moves the
 * focus, and finds the index it moves to. Keys fall into bit groups, and each control kind has a
 * mask of the groups that navigate from it. A key moves the focus only when its group is in that
 * mask; the index then steps by one, wrapping at both ends.
 */
#include "core/panel/focus_rules.h"

namespace panel {

namespace {

// Bit flags, so a kind's navigating keys are an OR of groups; NavKey::Other maps to 0 and so never
// matches any mask.
enum KeyGroup : unsigned { kTabGroup = 1, kLeftRight = 2, kUpDown = 4, kPages = 8 };

unsigned groupOf(NavKey key) {
  switch (key) {
    case NavKey::Tab:
      return kTabGroup;
    case NavKey::Left:
    case NavKey::Right:
      return kLeftRight;
    case NavKey::Up:
    case NavKey::Down:
      return kUpDown;
    case NavKey::PageUp:
    case NavKey::PageDown:
      return kPages;
    case NavKey::Other:
      break;
  }
  return 0;
}

// The key groups that navigate when a control of this kind has the focus.
unsigned navigatingGroups(NavControl control) {
  switch (control) {
    case NavControl::PushButton:
      return kTabGroup | kLeftRight | kUpDown | kPages;
    case NavControl::SingleLineEdit:
      return kTabGroup | kUpDown | kPages;
    case NavControl::DropDownList:
      return kTabGroup | kLeftRight;
    case NavControl::ExplicitTabOrder:
      return kTabGroup;
    case NavControl::Other:
      break;
  }
  return 0;
}

}  // namespace

NavMove navigationMove(NavControl control, NavKey key, NavModifiers mods) {
  if (mods.ctrl || mods.alt) return NavMove::LeftToControl;
  // For example, Left on a one-line edit: group 2 masked with 1|4|8 gives 0, so the caret key
  // stays with the edit.
  if (!(navigatingGroups(control) & groupOf(key))) return NavMove::LeftToControl;
  switch (key) {
    case NavKey::Tab:
      return mods.shift ? NavMove::Previous : NavMove::Next;
    case NavKey::Left:
    case NavKey::Up:
    case NavKey::PageUp:
      return NavMove::Previous;
    default:
      return NavMove::Next;
  }
}

std::size_t nextCandidate(std::size_t current, std::size_t count, NavMove move) {
  if (count == 0) return current;
  // An index out of range counts as 0. Adding count before subtracting avoids unsigned underflow:
  // with count 3, Previous from 0 gives (0+3-1)%3 = 2, the last candidate.
  if (current >= count) current = 0;
  switch (move) {
    case NavMove::Next:
      return (current + 1) % count;
    case NavMove::Previous:
      return (current + count - 1) % count;
    case NavMove::LeftToControl:
      break;
  }
  return current;
}

}  // namespace panel
