// The serial calls behind SerialDevice on Linux and other POSIX systems: termios directly.
//
// Port N is the link comN in the panel's port folder, $XDG_CONFIG_HOME/chassis-panel/ports/ (by
// default ~/.config/chassis-panel/ports/), when there is one, and only when there is no such link
// /dev/ttyS<N-1>, the way Linux has always numbered the PC's COM ports. A line format is mapped
// onto the port's termios settings field by field.
//
// A port is opened exclusively (TIOCEXCL, and an flock that also holds against root and against
// programs that lock the same way), without becoming the controlling terminal, and
// non-blocking, so that every write can be bounded by the port's write time-outs exactly as a
// Windows port bounds it: multiplier × bytes + constant milliseconds, never longer.
#pragma once

#include <termios.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/serial/serial_device.h"

namespace serial {

// Where a port number leads: the file to open, or, when there is none, why, as an errno.
struct PortPath {
  std::string path;  // empty when `error` is set
  int error = 0;

  friend bool operator==(const PortPath&, const PortPath&) = default;
};

// The file port `port` leads to. ENOENT when the number is not above 0; the link comN in the
// port folder when there is one (whether or not it leads anywhere); /dev/ttyS<N-1> only when
// there is no such link. When the link cannot be checked for any other reason (the folder
// unreadable, a name too long, a loop of links), that reason: a link that may be there must not
// be passed over for a built-in port.
PortPath portPath(std::int32_t port);

// Where port `port` leads, for the operator: the target of the link comN as it reads (the link's
// own path when it cannot be read), /dev/ttyS<N-1> when there is no link, and nothing when the
// number names no port.
std::string deviceBehindPort(std::int32_t port);

// What an errno of the port's calls means to the operator: EACCES and EPERM access denied, EBUSY
// busy (the lock or the exclusive mode of another program), ENOENT, ENXIO, ENODEV and ENOTDIR
// no device; the message is strerror's, in the locale's language.
FailureExplanation explainErrno(int error);

// The panel's port folder, where the links com1, com2, ... name the devices behind the COM
// ports: $XDG_CONFIG_HOME/chassis-panel/ports, or ~/.config/chassis-panel/ports when that
// variable is unset, empty or not an absolute path. Empty when no home folder is known either.
std::string portFolder();

// The line format mapped onto `tio`: the speed (a baud rate termios has a constant for, 50 to
// 4000000; 0, which would hang the line up, is refused), the parity (mark and space by CMSPAR), 5
// to 8 data bits, 1 or 2 stop bits (1.5 cannot be set on a Linux port and is refused) and the
// flow control (CTS by CRTSCTS, XON/XOFF by IXON and IXOFF). Whatever the format, the settings
// come out raw (no output processing, no echo, no line editing, no signals from received bytes),
// with the receiver on and the modem lines ignored; fields the format does not touch keep what
// they held. A format it cannot carry is refused (status Rejected; no OS call was made, so no
// error code) and leaves `tio` untouched.
DeviceResult mapLineFormat(const LineFormat& format, termios& tio);

class PosixSerialDevice final : public SerialDevice {
 public:
  PosixSerialDevice() = default;
  PosixSerialDevice(const PosixSerialDevice&) = delete;
  PosixSerialDevice& operator=(const PosixSerialDevice&) = delete;
  // Ports still open are closed.
  ~PosixSerialDevice() override;

  // The handle is the file descriptor. Every failure of an OS call carries its errno (also in
  // lastError()).
  OpenResult open(std::int32_t port) override;
  // Reads the settings, maps the format onto them (mapLineFormat) and applies them, then reads
  // them back: tcsetattr succeeds when any part of a change was taken, so a line format the
  // driver quietly refused (a pseudo-terminal keeps 8 data bits and no parity, whatever it is
  // told) counts as a failure, EINVAL, as for any value a terminal does not support.
  FormatResult setLineFormat(DeviceHandle port, const LineFormat& format) override;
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
  std::string deviceBehind(std::int32_t port) override { return deviceBehindPort(port); }
  FailureExplanation explain(std::uint32_t osError) override {
    return explainErrno(static_cast<int>(osError));
  }

  // The errno of the last failed call, 0 when none has failed yet or the last failure was a
  // format refused without an OS call.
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
