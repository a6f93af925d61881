// The text that tells the operator why the chosen port is not open, or why a command did not go
// out: which port, the device its name leads to, and why, with the system's own message, e.g.
//   COM 3 → /dev/ttyUSB0: доступ запрещён (Permission denied); добавьте пользователя в группу
//   dialout
// The echo field shows it as its tooltip and the native program writes it to standard error.
//
// Only the words are built here, from facts each platform's device supplies (where the name
// leads, what its error code means and the system's message), so that every platform says the
// same thing the same way and the text can be tested without a port.
#pragma once

#include <cstdint>
#include <string>

#include "core/serial/com.h"
#include "core/serial/serial_device.h"

namespace serial {

// One failure of the serial element with what the platform says of it.
struct PortFailure {
  std::int32_t port = 0;  // the number of the port chosen; below 1: no port was chosen
  std::string device;     // where its name leads (UTF-8); empty when not known
  ComStep step = ComStep::NoFailure;
  DeviceResult result;             // what the failed call reported
  FailureExplanation explanation;  // the platform's reading of result.osError
  std::uint32_t written = 0;       // a write: the bytes the device took...
  std::uint32_t size = 0;          // ...of the command's bytes
};

// The operator's text for `failure`, as valid UTF-8 on one line (a byte that is not UTF-8 in
// what the system supplied becomes '?', a control character a blank). Empty for NoFailure.
std::string failureText(const PortFailure& failure);

}  // namespace serial
