// THIComboBox: the drop-down list of ports. Its items come from one text, one item per line; the
// program's own selections fire nothing, and a choice of the operator's fires the selection
// event from the queue, after the choice has been handled, with the index or the text chosen.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/elements/main_form.h"
#include "core/values/event.h"

namespace elements {

// Calls `item` with each item of a list text, in order: a line ends at a CR, and one LF right
// after it is skipped.
template <class Item>
void forEachItem(std::wstring_view text, Item item) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(L'\r', start);
    item(
        text.substr(start, end == std::wstring_view::npos ? std::wstring_view::npos : end - start));
    if (end == std::wstring_view::npos) break;
    start = end + 1;
    if (start < text.size() && text[start] == L'\n') ++start;
  }
}

class THIComboBox : public THIControl, public ComboBoxSettings {
 public:
  explicit THIComboBox(THIMainForm& form) : THIControl(form) {}
  ~THIComboBox() override { dropNative(); }

  THI_Event onSelect;
  // Answers the index of the item selected now, whatever it is given.
  void doCurrentIndex(TData& value, std::uint16_t index);

  void init() override;
  ControlKind kind() const override { return ControlKind::DropDownList; }

  // Events from the port.
  // The operator chose an item (the one selected already included).
  void choiceMade();
  // The posted selection event, taken from the queue.
  void selectionMade();
};

}  // namespace elements
