// The serial calls behind SerialDevice on Linux and other POSIX systems: termios directly.
//
// The element names a port the Windows way, "\\.\ComN". Here that name leads to the link comN
// in the panel's port folder, $XDG_CONFIG_HOME/chassis-panel/ports/ (by default
// ~/.config/chassis-panel/ports/), when there is one, and only when there is no such link to
// /dev/ttyS<N-1>, the way Linux has always numbered the PC's COM ports.
//
// A port is opened exclusively (TIOCEXCL, and an flock that also holds against root and against
// programs that lock the same way), without becoming the controlling terminal, and
// non-blocking, so that every write can be bounded by the port's write time-outs exactly as a
// Windows port bounds it: multiplier × bytes + constant milliseconds, never longer.
#pragma once

#include <termios.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/serial/serial_device.h"

namespace serial {

// Where a device name leads: the file to open, or, when there is none, why, as an errno.
struct PortPath {
  std::string path;  // empty when `error` is set
  int error = 0;

  friend bool operator==(const PortPath&, const PortPath&) = default;
};

// The file a device name leads to. ENOENT when the name is not "\\.\ComN" with N above 0 ("Com"
// in any case, N in decimal); the link comN in the port folder when there is one (whether or not
// it leads anywhere); /dev/ttyS<N-1> only when there is no such link. When the link cannot be
// checked for any other reason (the folder unreadable, a name too long, a loop of links), that
// reason: a link that may be there must not be passed over for a built-in port.
PortPath portPath(std::string_view deviceName);

// Where a device name leads, for the operator: the target of the link comN as it reads (the
// link's own path when it cannot be read), /dev/ttyS<N-1> when there is no link, and the name
// itself when it names no COM port.
std::string deviceBehindName(std::string_view deviceName);

// What an errno of the port's calls means to the operator: EACCES and EPERM access denied, EBUSY
// busy (the lock or the exclusive mode of another program), ENOENT, ENXIO, ENODEV and ENOTDIR
// no device; the message is strerror's, in the locale's language.
FailureExplanation explainErrno(int error);

// The panel's port folder, where the links com1, com2, ... name the devices behind the COM
// ports: $XDG_CONFIG_HOME/chassis-panel/ports, or ~/.config/chassis-panel/ports when that
// variable is unset, empty or not an absolute path. Empty when no home folder is known either.
std::string portFolder();

// Line settings as termios. getState fills them, buildSettings edits them and setState applies
// them; these two convert for whoever needs to look inside (the tests).
termios toTermios(const LineSettings& settings);
void storeTermios(const termios& tio, LineSettings& settings);

// The definition-text parser behind buildSettings. The text is blank-separated key=value
// fields, keys and letters in any case, each key at most once:
//   baud=   a speed termios has a constant for (50 to 4000000; 0, which would hang the line up,
//           is refused)
//   parity= N none, O odd, E even, M mark, S space
//   data=   5, 6, 7 or 8
//   stop=   1 or 2 (1.5 cannot be set on a Linux port and is refused)
//   octs=   off (CTS output flow control; "on" is refused, the panel runs without it)
//   xon=    off (XON/XOFF flow control; "on" is refused likewise)
// Fields the text does not name keep what they held. Whatever the text says, the settings come
// out raw (no output processing, no echo, no line editing, no signals from received bytes) and
// without software or hardware flow control, with the receiver on and the modem lines ignored.
// On a text it cannot honour (an unknown key, a bad value, a key twice, no field at all) it
// returns false and leaves `settings` untouched.
bool buildLineSettings(std::string_view definition, LineSettings& settings);

class PosixSerialDevice final : public SerialDevice {
 public:
  PosixSerialDevice() = default;
  PosixSerialDevice(const PosixSerialDevice&) = delete;
  PosixSerialDevice& operator=(const PosixSerialDevice&) = delete;
  // Ports still open are closed.
  ~PosixSerialDevice() override;

  // The handle is the file descriptor. Every failure carries its errno (also in lastError()).
  OpenResult open(const std::string& deviceName) override;
  DeviceResult getState(DeviceHandle port, LineSettings& settings) override;
  DeviceResult buildSettings(const std::string& definition, LineSettings& settings) override;
  // Applies the settings and reads them back: tcsetattr succeeds when any part of a change was
  // taken, so a line format the driver quietly refused (a pseudo-terminal keeps 8 data bits and
  // no parity, whatever it is told) counts as a failure.
  DeviceResult setState(DeviceHandle port, const LineSettings& settings) override;
  // Only the write time-outs matter: the panel never reads.
  DeviceResult setTimeouts(DeviceHandle port, const Timeouts& timeouts) override;
  // Writes until every byte is taken or multiplier × size + constant ms have passed. A time-out
  // reports success with the count taken so far, as a Windows port does; an error of the line
  // (the far end gone) reports failure with that count. Both write multipliers 0 means a single
  // attempt that does not wait at all: the user-interface thread must never hang on a line.
  // Async-signal-safe, so that a fatal signal's handler can still send the stop.
  WriteResult write(DeviceHandle port, std::string_view bytes) override;
  // Gives the bytes still queued the write time-out to leave (the stop written just before
  // closing must not be thrown away), drops only what is still stuck then so close cannot hang,
  // releases the exclusive mode and the lock, and closes the descriptor.
  void close(DeviceHandle port) override;
  std::string deviceBehind(const std::string& deviceName) override {
    return deviceBehindName(deviceName);
  }
  FailureExplanation explain(std::uint32_t osError) override {
    return explainErrno(static_cast<int>(osError));
  }

  // The errno of the last failed call, 0 when none has failed yet.
  int lastError() const { return lastError_; }

  // How many ports one device keeps open at once; the panel needs one.
  static constexpr std::size_t kMaxOpenPorts = 16;

 private:
  struct Slot {
    int fd = -1;
    Timeouts timeouts;
  };
  Slot* slotOf(DeviceHandle port);
  // Notes `error` and returns it as a failure of its kind.
  DeviceResult fail(int error);

  // A fixed table, not a container that may reallocate: write reads it from a signal handler.
  std::array<Slot, kMaxOpenPorts> slots_{};
  int lastError_ = 0;
};

// The process's serial device.
SerialDevice& posixSerialDevice();

}  // namespace serial
