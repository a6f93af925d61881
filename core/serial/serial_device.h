// The serial calls the serial-port element makes, behind a small interface in the element's own
// terms: open port N, give it a line format and time-outs, write bytes, close it.
//
// Keeping those calls behind this interface lets the element's algorithms run against a
// recording fake natively, while the Windows build puts the real Win32 calls behind it
// (platform/win32/serial/win32_serial.h) and the Linux build termios
// (platform/linux/serial/termios_device.h). How a port number becomes a device and a line format
// becomes the platform's settings is each device's own business. Nothing here needs windows.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace serial {

// A port handle as a plain integer wide enough for a Win32 HANDLE.
using DeviceHandle = std::intptr_t;
// The value of INVALID_HANDLE_VALUE (all bits set): no port.
inline constexpr DeviceHandle kInvalidHandle = -1;

// (Off, not None: X11 headers define None as a macro.)
enum class Parity : std::uint8_t { Off, Odd, Even, Mark, Space };
enum class StopBits : std::uint8_t { One, OneAndHalf, Two };
enum class FlowControl : std::uint8_t {
  Off,      // the line is never held back
  Cts,      // output waits while the far end drops CTS
  XonXoff,  // output waits from an XOFF byte to an XON byte
};

// The line format of a port. The panel's is 19200 baud, no parity, 8 data bits, 1 stop bit and
// no flow control; a device refuses what its platform cannot carry rather than run another.
struct LineFormat {
  std::int32_t baud = 19200;
  Parity parity = Parity::Off;
  std::uint8_t dataBits = 8;
  StopBits stopBits = StopBits::One;
  FlowControl flowControl = FlowControl::Off;

  friend bool operator==(const LineFormat&, const LineFormat&) = default;
};

// The five time-outs of a port, in milliseconds, in the order COMMTIMEOUTS declares them.
struct Timeouts {
  std::uint32_t readIntervalTimeout = 0;
  std::uint32_t readTotalTimeoutMultiplier = 0;
  std::uint32_t readTotalTimeoutConstant = 0;
  std::uint32_t writeTotalTimeoutMultiplier = 0;
  std::uint32_t writeTotalTimeoutConstant = 0;

  friend bool operator==(const Timeouts&, const Timeouts&) = default;
};

// Why a device call failed, in the few kinds the element and its tests tell apart. The OS error
// code beside it keeps the detail for a debugger.
enum class DeviceStatus : std::uint8_t {
  Ok,
  NotFound,  // no device answers to the port's number
  Busy,      // the device exists but is held (by this program or another) or access is denied
  Rejected,  // the device or the platform refused a setting or an argument
  IoError,   // anything else the device or its driver reported
};

// What a call reports: its status and, for a failure, the OS error code (0 when there is none,
// e.g. a line format the device has no setting for, refused before any OS call was made).
struct DeviceResult {
  DeviceStatus status = DeviceStatus::Ok;
  std::uint32_t osError = 0;

  bool ok() const { return status == DeviceStatus::Ok; }
  static DeviceResult success() { return {}; }
  static DeviceResult failure(DeviceStatus status, std::uint32_t osError) {
    return {status, osError};
  }
  friend bool operator==(const DeviceResult&, const DeviceResult&) = default;
};

// What a failure means to the operator, whatever the platform's code for it. Each device sorts
// its own codes; the text the operator reads is built from this (core/serial/failure_text.h).
enum class FailureCause : std::uint8_t {
  AccessDenied,   // the user may not use the device (on Linux: not in the group that owns it)
  HeldElsewhere,  // Windows: a port that another program has open refuses access to all others
  Busy,           // the device is held exclusively by another program
  NoDevice,       // the number leads to no device (an adapter unplugged, a link that leads nowhere)
  Other,          // anything else: the system's own message says what
};

// A failure as the platform explains it: the cause and the system's own message, in UTF-8
// (empty when the system has none for the code).
struct FailureExplanation {
  FailureCause cause = FailureCause::Other;
  std::string systemMessage;
};

// What an open reports: the handle (kInvalidHandle unless the result is ok) and the result.
struct OpenResult {
  DeviceHandle handle = kInvalidHandle;
  DeviceResult result;
};

// What giving a port a line format reports, part by part. A device reads the port's settings,
// builds the format into them and applies them, so that whatever the format does not name keeps
// what the port had. Reading is not fatal: a failed read is reported and the format is built on
// settings cleared to zero. A part not reached reports success.
struct FormatResult {
  DeviceResult read;
  DeviceResult build;  // the device has no setting for the format (or its system refused it)
  DeviceResult apply;

  bool ok() const { return build.ok() && apply.ok(); }
};

// What a write reports: the result and how many bytes the device took. A driver may report a
// count even with a failure, so only an ok result with the whole count means the bytes went out.
struct WriteResult {
  DeviceResult result;
  std::uint32_t written = 0;

  bool ok() const { return result.ok(); }
};

class SerialDevice {
 public:
  virtual ~SerialDevice() = default;

  // Opens port `port` (1 and up: COM 1, COM 2, ...) for reading and writing, exclusively, with
  // synchronous I/O.
  virtual OpenResult open(std::int32_t port) = 0;
  // Gives the port a line format; see FormatResult.
  virtual FormatResult setLineFormat(DeviceHandle port, const LineFormat& format) = 0;
  // Applies time-outs to the port.
  virtual DeviceResult setTimeouts(DeviceHandle port, const Timeouts& timeouts) = 0;
  // Writes exactly `bytes` and waits until the device has taken them or a time-out ends it.
  virtual WriteResult write(DeviceHandle port, std::string_view bytes) = 0;
  // Releases the handle. Its result tells nothing the element could act on.
  virtual void close(DeviceHandle port) = 0;

  // For the operator, only when a call has failed (these may allocate and look at the file
  // system, so never from a signal's handler):
  // where port `port` leads, in UTF-8: the device the platform opens for it;
  virtual std::string deviceBehind(std::int32_t port) = 0;
  // what an OS error code of this device's calls means.
  virtual FailureExplanation explain(std::uint32_t osError) = 0;
};

}  // namespace serial
