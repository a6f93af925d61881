// The running panel (tests/win/running_panel.h) as a GoogleTest fixture: PanelTest<Device>
// owns the serial device and a RunningPanel over it. SetUp builds the scheme (the gate still
// closed); a test or a derived fixture starts it. TearDown destroys it and puts the element
// runtime back to its first state.
//
//   PanelTest<EchoWatchingDevice>  the recording fake that also notes the echo at each write
//   PanelTest<FakeSerialDevice>    the recording fake
//   PanelTest<RealPorts>           the real Win32 serial calls (pseudo-terminals behind COM N)
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "platform/win32/window/text.h"
#include "platform/win32/serial/win32_serial.h"
#include "tests/win/running_panel.h"

namespace paneltest {

// The device of a fixture, made before the panel that works through it.
template <class Device>
struct DeviceOwner {
  Device device;
};

// The real Win32 serial device: the process has one.
struct RealPorts {};
template <>
struct DeviceOwner<RealPorts> {
  serial::SerialDevice& device = serial::win32SerialDevice();
};

template <class Device>
class PanelTest : public ::testing::Test, protected DeviceOwner<Device>, public RunningPanel {
 protected:
  PanelTest() : RunningPanel(this->device) { watchTheEcho(); }

  void SetUp() override { build(); }
  void TearDown() override { destroy(); }

  // A fresh device for the next row of a table, between a TearDown and a SetUp.
  void renewDevice() requires(!std::is_same_v<Device, RealPorts>) {
    this->device = Device();
    watchTheEcho();
  }

  // The echo-watching fake reads this panel's echo field, in the panel's 8-bit text.
  void watchTheEcho() {
    if constexpr (std::is_base_of_v<EchoWatchingDevice, Device>) {
      this->device.echo = [this] {
        return scheme ? elements::win::narrow1251(echoText()) : std::string();
      };
    }
  }

  // What the recording fake was given: the bytes of every write, the port of every open.
  std::vector<std::string> writes() const requires std::is_base_of_v<FakeSerialDevice, Device> {
    return this->device.writes();
  }
  std::vector<std::int32_t> opens() const requires std::is_base_of_v<FakeSerialDevice, Device> {
    return this->device.opens();
  }
};

}  // namespace paneltest
