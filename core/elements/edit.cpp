#include "core/elements/edit.h"

#include <string>

#include "core/elements/window_port.h"

namespace elements {

void THIEdit::doWritten(TData& value, std::uint16_t) {
  sent_.written(toInteger(value));
}

void THIEdit::doHint(TData& value, std::uint16_t) {
  setHint(port::widenUtf8(toString(value)));
}

void THIEdit::doText(TData& value, std::uint16_t) {
  std::string bytes = toString(value);
  bool whole = sent_.takeWhole(bytes.size());
  if (!exists()) return;
  shownUnsent_ = !whole && unsentColour != 0;
  settingText_ = true;
  native()->showText(port::widen1251(bytes));
  settingText_ = false;
}

void THIEdit::textEdited() {
  // Without a link the text has nowhere to go; reading it back would be work for nothing.
  if (settingText_ || !onChange.connected() || !exists()) return;
  TData value = TData::fromStr(port::narrow1251(native()->text()));
  fire(onChange, value);
}

}  // namespace elements
