/*
 * Decides a control's frame from its settings and makes each element's native control once. Hints,
 * fonts, keys and focus are handed on, and keys and focus go to the nearest keyboard navigation up
 * the parent chain.
 */
#include "core/elements/window.h"

#include <utility>

#include "core/elements/window_port.h"

namespace elements {

Frame decideFrame(FrameMode mode, ExtraFrame extra, bool startsWith3d, bool startsFramed) {
  Frame frame = Frame::Own;
  if (!startsWith3d && mode == FrameMode::Sunken) frame = Frame::Sunken;
  if (!startsWith3d && mode == FrameMode::Plain && !startsFramed) frame = Frame::Bare;
  // Only the sunken mode looks at the extra frame: Plain with no 3-D face and no frame returns
  // Bare here.
  if (mode != FrameMode::Sunken) return frame;
  switch (extra) {
    case ExtraFrame::NoExtendedStyle:
      // Undoes the sunken edge set above: neither 3-D face nor frame gives Bare.
      return startsFramed || startsWith3d ? Frame::Own : Frame::Bare;
    case ExtraFrame::StaticEdge:
      return Frame::StaticEdge;
    case ExtraFrame::DialogFrame:
      return Frame::DialogFrame;
    case ExtraFrame::SunkenDialogFrame:
      return Frame::Both;
    case ExtraFrame::Keep:
      break;
  }
  return frame;
}

THIWin::THIWin(THIWin* parent) : parent_(parent) {
  if (parent) colour = parent->colour;
}

THIWin::~THIWin() = default;

void THIWin::init() {
  // A second init keeps the native control already made.
  if (native_) return;
  native_ = port::makeNative(*this);
}

KeyNavigation* THIWin::navigation() const {
  for (const THIWin* w = this; w; w = w->parent_) {
    if (KeyNavigation* nav = w->keyNavigation()) return nav;
  }
  return nullptr;
}

void THIWin::setHint(std::wstring text) {
  hint = std::move(text);
  if (native_) native_->showHint();
}

const TFontRec& THIWin::shownFont() const {
  // Follows parents while each takes its parent's font; an element without a parent uses its own.
  return parentFont && parent_ ? parent_->shownFont() : font;
}

bool THIWin::keyStroke(const KeyStroke& key) {
  KeyNavigation* nav = navigation();
  return nav && nav->filterKey(*this, key);
}

void THIWin::focused() {
  if (KeyNavigation* nav = navigation()) nav->controlFocused(*this);
}

}  // namespace elements
