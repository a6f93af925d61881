#include "core/elements/combo_box.h"

#include "core/elements/window_port.h"

namespace elements {

void THIComboBox::init() {
  THIControl::init();
  if (!exists()) return;
  NativeControl& list = *native();
  bool first = true;
  forEachItem(itemListText, [&](std::wstring_view item) {
    list.addItem(std::wstring(item));
    if (first) list.selectItem(0);
    first = false;
  });
  // A selection made by the program fires no selection event.
  list.selectItem(first ? -1 : 0);
}

void THIComboBox::choiceMade() {
  // Not from inside the platform's notification: the event fires when the list's own message
  // is taken from the queue, before input that is already waiting.
  if (exists()) native()->postSelection();
}

void THIComboBox::selectionMade() {
  if (!exists()) return;
  TData value;
  if (selectionValueKind == SelectionValueKind::Text) {
    value.setStr(port::narrow1251(native()->selectedText()));
  } else {
    value.setInt(native()->selectedIndex());
  }
  fire(onSelect, value);
}

void THIComboBox::doCurrentIndex(TData& value, std::uint16_t) {
  value.setInt(exists() ? native()->selectedIndex() : -1);
}

}  // namespace elements
