// The close protocol of a main window, the same on every window kit: the kit turns its
// platform's close requests (a window close message, the window manager's delete event, Alt+F4)
// into acceptClose() and ends its message loop when the close is accepted.
#pragma once

#include "core/values/event.h"

namespace elements::common {

class CloseProtocol {
 public:
  THI_Event onClose;
  ReadLink closeQueryReadLink;  // a non-zero answer cancels a close

  // Run when a close or the end of the session has been accepted and before the event gate
  // closes: the last moment anything may still be sent.
  Hook beforeLettingGo;

  // Whether the close protocol has accepted a close.
  bool closeAccepted() const { return closeAccepted_; }

 protected:
  // A request to close. The operator's (askFirst) is put to the close query first, whose
  // non-zero answer refuses it; an owner's is not asked about. Accepting fires the close event,
  // runs the let-go hook and closes the event gate, in that order, once: a later request finds
  // the close accepted and does nothing more. True only when this request accepted the close:
  // the kit then ends its message loop.
  bool acceptClose(bool askFirst);

 private:
  bool closeAccepted_ = false;
};

}  // namespace elements::common
