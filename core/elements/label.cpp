#include "core/elements/label.h"

namespace elements {

void THILabel::init() {
  THIControl::init();
  if (exists() && autoSize) fitToText();
}

void THILabel::setCaption(const std::wstring& text) {
  caption = text;
  if (!exists()) return;
  native()->showCaption();
  if (autoSize) fitToText();
}

void THILabel::fitToText() {
  // An italic caption leans past its last letter by about a space.
  std::wstring measured = caption;
  if (shownFont().style & kItalic) measured += L' ';
  int w = 0, h = 0;
  // Nothing to measure with: the label keeps its size.
  if (!native()->measure(measured, w, h)) return;
  native()->resize(w + 1, h + 1);
}

}  // namespace elements
