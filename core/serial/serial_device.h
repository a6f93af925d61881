// The serial calls the serial-port element makes, behind a small interface.
//
// The element only needs to open a port by its device name, read, build and apply its line
// settings, apply its time-outs, write bytes and close it again. Keeping those calls behind this
// interface lets the element's algorithms run against a recording fake natively, while the
// Windows build puts the real Win32 calls behind it (win32_serial.h) and the Linux build termios
// (posix_serial.h). Nothing here needs windows.h.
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

// The port's line settings as the platform keeps them (a DCB on Windows). The element never
// looks inside: it reads them, has them edited from the definition text and applies them.
struct LineSettings {
  static constexpr std::size_t kCapacity = 64;
  alignas(8) unsigned char bytes[kCapacity] = {};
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
  NotFound,  // no device answers to the name
  Busy,      // the device exists but is held (by this program or another) or access is denied
  Rejected,  // the device or the platform refused a setting or an argument
  IoError,   // anything else the device or its driver reported
};

// What a call reports: its status and, for a failure, the OS error code (0 when there is none,
// e.g. a setting refused before any OS call was made).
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
  NoDevice,       // the name leads to no device (an adapter unplugged, a link that leads nowhere)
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

  // Opens the device for reading and writing, exclusively, with synchronous I/O.
  virtual OpenResult open(const std::string& deviceName) = 0;
  // Reads the port's current line settings into `settings`.
  virtual DeviceResult getState(DeviceHandle port, LineSettings& settings) = 0;
  // Edits `settings` as a definition text such as "baud=19200 parity=N ..." says; fields the
  // text does not name keep what they held, except what the platform's lines need set whatever
  // the text says (a raw terminal on Linux, posix_serial.h).
  virtual DeviceResult buildSettings(const std::string& definition, LineSettings& settings) = 0;
  // Applies line settings to the port.
  virtual DeviceResult setState(DeviceHandle port, const LineSettings& settings) = 0;
  // Applies time-outs to the port.
  virtual DeviceResult setTimeouts(DeviceHandle port, const Timeouts& timeouts) = 0;
  // Writes exactly `bytes` and waits until the device has taken them or a time-out ends it.
  virtual WriteResult write(DeviceHandle port, std::string_view bytes) = 0;
  // Releases the handle. Its result tells nothing the element could act on.
  virtual void close(DeviceHandle port) = 0;

  // For the operator, only when a call has failed (these may allocate and look at the file
  // system, so never from a signal's handler):
  // where a device name leads, in UTF-8: the device the platform opens for it;
  virtual std::string deviceBehind(const std::string& deviceName) = 0;
  // what an OS error code of this device's calls means.
  virtual FailureExplanation explain(std::uint32_t osError) = 0;
};

}  // namespace serial
