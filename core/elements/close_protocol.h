// The close protocol of a main window and the one road every ending of the panel lets go by.
// The port turns its platform's close requests (a window close message, the window manager's
// delete event, Alt+F4) into acceptClose() and ends its message loop when the close is accepted;
// every other ending (the end of a session, a signal, the display going away, a fault) calls
// letGo() with the road it still has.
#pragma once

#include <cstdint>

#include "core/values/event.h"

namespace elements {

class CloseProtocol {
 public:
  THI_Event onClose;
  ReadLink closeQueryReadLink;  // a non-zero answer cancels a close

  // The stop before letting go, along the road of a release while the gate is open (the echo
  // shows it), else straight at the port: the last moment anything may still be sent.
  Hook beforeLettingGo;
  // The stop straight at the port, touching no window and allocating nothing: for a fault.
  Hook stopAtThePort;

  // What an ending can still use.
  enum class Road : std::uint8_t {
    // The windows work: the stop goes along the road, then the gate closes (a close, the end of
    // a session, a signal).
    ThroughTheWindows,
    // No window may be touched any more (the display is gone): the gate closes first, so the
    // stop goes straight to the port.
    NoWindows,
    // A fault, or a signal's handler that cannot wait for a stuck loop: the gate closes and the
    // stop goes straight to the port, allocating nothing.
    Fault,
  };
  // Lets go of the chassis, in the one order every ending of the panel takes.
  void letGo(Road road);

  // Whether the close protocol has accepted a close.
  bool closeAccepted() const { return closeAccepted_; }

 protected:
  // A request to close. The operator's (askFirst) is put to the close query first, whose
  // non-zero answer refuses it; an owner's is not asked about. Accepting fires the close event
  // and lets go through the windows, once: a later request finds the close accepted and does
  // nothing more. True only when this request accepted the close: the port then ends its
  // message loop.
  bool acceptClose(bool askFirst);

 private:
  bool closeAccepted_ = false;
};

}  // namespace elements
