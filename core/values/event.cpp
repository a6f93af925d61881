/*
 * Reads an integer or text by link answer, then fallback, then incoming value; holds the program's
 * single runtime; runs the start list once.
 */
#include "core/values/event.h"

namespace elements {

std::int32_t readInteger(const ReadLink& ev, std::int32_t fallback, TData& incoming) {
  if (ev.connected()) {
    TData answer = read(ev);
    if (!answer.isNull()) return toInteger(answer);
  }
  // A fallback of 0 counts as unset and falls through to the incoming value.
  if (fallback != 0) return fallback;
  if (incoming.isNull()) return 0;
  std::int32_t result = toInteger(incoming);
  // Consuming the first value lets the next read take the following chained value.
  incoming.dropFirst();
  return result;
}

std::string readString(const ReadLink& ev, const std::string& fallback, TData& incoming) {
  if (ev.connected()) {
    TData answer = read(ev);
    if (!answer.isNull()) return toString(answer);
  }
  if (!fallback.empty()) return fallback;
  if (incoming.isNull()) return {};
  std::string result = toString(incoming);
  incoming.dropFirst();
  return result;
}

ElementRuntime& runtime() {
  static ElementRuntime instance;
  return instance;
}

void ElementRuntime::runStartList() {
  // Index loop: a procedure may register another entry, which then runs in this pass too.
  for (std::size_t i = 0; i < startList_.size(); ++i) {
    // Copied rather than referenced, because a procedure that registers another may make the list
    // reallocate.
    StartEntry e = startList_[i];
    e.proc(e.element);
  }
  startList_.clear();
}

}  // namespace elements
