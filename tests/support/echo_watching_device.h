// EchoWatchingDevice: the recording fake that also notes what the echo field showed at the
// moment of each write, to tell the order of the serial line and the echo. The fixture that owns
// a panel gives it the reader of that panel's echo field, which answers "" while there is none.
// Portable: each window port's fixture reads its own field.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fake_serial.h"

namespace testsupport {

class EchoWatchingDevice : public serial::FakeSerialDevice {
 public:
  // The echo field's text as it stands, in the panel's 8-bit text; unset while no panel is built.
  std::function<std::string()> echo;
  std::vector<std::string> echoAtWrite;

  serial::WriteResult write(serial::DeviceHandle port, std::string_view bytes) override {
    echoAtWrite.push_back(echo ? echo() : std::string());
    return FakeSerialDevice::write(port, bytes);
  }
};

}  // namespace testsupport
