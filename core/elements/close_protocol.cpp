#include "core/elements/close_protocol.h"

namespace elements::common {

bool CloseProtocol::acceptClose(bool askFirst) {
  if (closeAccepted_) return false;
  if (askFirst) {
    TData answer = read(closeQueryReadLink);
    if (toInteger(answer) != 0) return false;
  }
  closeAccepted_ = true;
  TData none;
  fire(onClose, none);
  beforeLettingGo();
  runtime().closeGate();
  return true;
}

}  // namespace elements::common
