/*
 * Accepts a close at most once: the close query is asked first when requested, and then the close
 * event fires and the let-go follows. letGo orders the stop hook and the closing of the runtime's
 * gate by road.
 */
#include "core/elements/close_protocol.h"

namespace elements {

bool CloseProtocol::acceptClose(bool askFirst) {
  if (closeAccepted_) return false;
  if (askFirst) {
    TData answer = read(closeQueryReadLink);
    if (toInteger(answer) != 0) return false;
  }
  closeAccepted_ = true;
  TData none;
  fire(onClose, none);
  letGo(Road::ThroughTheWindows);
  return true;
}

void CloseProtocol::letGo(Road road) {
  switch (road) {
    case Road::ThroughTheWindows:
      beforeLettingGo();
      runtime().closeGate();
      break;
    case Road::NoWindows:
      runtime().closeGate();
      beforeLettingGo();
      break;
    // A fault never runs beforeLettingGo; only stopAtThePort runs, after the gate closes.
    case Road::Fault:
      runtime().closeGate();
      stopAtThePort();
      break;
  }
}

}  // namespace elements
