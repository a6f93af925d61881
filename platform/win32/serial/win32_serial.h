// The Win32 serial calls behind SerialDevice.
//
// Port N is the device "\\.\ComN", and a line format becomes a port-definition text such as
// "baud=19200 parity=N data=8 stop=1 octs=off" that BuildCommDCBA writes into the port's DCB.
#pragma once

#include <cstdint>
#include <string>

#include "core/serial/serial_device.h"

namespace serial {

// The process's serial device: the real CreateFileA, GetCommState, BuildCommDCBA, SetCommState,
// SetCommTimeouts, WriteFile and CloseHandle. It keeps no state, so one instance serves all.
SerialDevice& win32SerialDevice();

// The device name of port `port`: "\\.\Com" and the number, one prefix for COM1 to COM9 and
// COM10 and up alike.
std::string deviceName(std::int32_t port);
// The port-definition text of `format`, in the order baud, parity, data, stop, flow control.
std::string definitionText(const LineFormat& format);
// The open behind open(port), by device name: exclusive (share mode 0) and synchronous.
OpenResult openDeviceName(const std::string& name);

}  // namespace serial
