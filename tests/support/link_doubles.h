// Link targets that tests connect to an element's links, shared by every test that needs one.
// Portable (no windows.h).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/values/data.h"
#include "core/values/event.h"

namespace testsupport {

// A read-link target: answers with `value`, or stays silent (leaves the fresh value null) while
// it has none. Notes the index of every call and whether it was asked with a null value.
struct AnsweringLink {
  std::optional<elements::TData> value;
  std::vector<std::uint16_t> indexes;
  std::vector<bool> askedWithNull;

  void answer(elements::TData& v, std::uint16_t index) {
    indexes.push_back(index);
    askedWithNull.push_back(v.isNull());
    if (value) v = *value;
  }
  std::size_t calls() const { return indexes.size(); }
};

// A written-count target (a serial element's writtenLink): the counts it was told, -1 for
// anything but an integer. Put in front of a link that is already connected (insertInto), it
// passes every value on to that link, so that what the link fed keeps working.
struct WrittenCounts {
  std::vector<std::int32_t> seen;
  elements::THI_Event next;

  void take(elements::TData& v, std::uint16_t) {
    seen.push_back(v.kind() == elements::DataKind::Int ? v.intValue() : -1);
    elements::fire(next, v);
  }
  void insertInto(elements::THI_Event& slot) {
    next = slot;
    slot = elements::link<&WrittenCounts::take>(*this, slot.index);
  }
};

}  // namespace testsupport
