// THICOM: the serial-port element, the panel's only way out to the chassis.
//
// It holds at most one open port. Each reopenPort closes whatever it holds and asks its device
// for the port whose number its port read link reports, with the line format and time-outs of
// its settings; each writeText writes the string form of its value to that port, byte for byte,
// and reports the count on writtenLink. It shows nothing: a port that cannot be opened leaves the
// element Closed, and a command that arrives while Closed is dropped. Number 0, the list's first
// entry "ПОРТ НЕ ОПРЕДЕЛЁН", names no port: the element stays Closed without asking its device
// for anything.
//
// The element keeps its last failure (which call, and the device's reason) for tests and a
// debugger: lastFailure(). The operator is told why in words: while the chosen port is not open,
// or after a command that did not go out whole, onReason carries a text that names the port, the
// device behind it and the cause with the system's own message (core/serial/failure_text.h); it
// carries the empty text once a port opens or a command goes out whole again. It fires only when
// the text changes, so a stop retried on its timer against the same fault says it once.
//
// One thing it does beyond passing commands on: the chassis keeps running its last command
// until it has heard "5\n", so the element keeps one fact about the open port: whether the last
// command it tried there was that stop, written whole. A stop that failed or went out in part
// counts for nothing, and neither does a failed press: the chassis may be moving. Before the
// element lets go of a port in that state it sends the stop once more.
//
// A stop that was asked for and did not go out whole is owed, and stays owed until it goes out:
// - while the port stays open, it is tried again on a short timer (the kit's, on the loop's
//   thread), and before the operator's next command;
// - a port let go of while its chassis may be moving keeps owing it, by its number, for the life
//   of the program: when that port is opened again the stop is written right after the open,
//   before anything else. Whether a chassis may be moving is a fact about the port, not about one
//   open handle.
// A port on which nothing is owed opens as stopped, so an ordinary run writes exactly the
// operator's commands.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/values/data.h"
#include "core/values/event.h"
#include "core/serial/port_handle.h"
#include "core/serial/serial_device.h"

namespace serial {

// The call of the element that failed.
enum class ComStep : std::uint8_t {
  NoFailure,  // nothing has failed
  NoPort,     // the number names no port (the list's first entry); no device was touched
  Parity,     // the parity setting names no line format; no device was touched
  Open,
  // The three parts of giving the port its line format (FormatResult).
  GetState,  // not fatal: the format is built on cleared settings
  BuildSettings,
  SetState,
  SetTimeouts,
  Write,
};

// A failure the element met: where, and what the device said.
struct ComFailure {
  ComStep step = ComStep::NoFailure;
  DeviceResult result;
};

class THICOM {
 public:
  explicit THICOM(SerialDevice& device);
  THICOM(const THICOM&) = delete;
  THICOM& operator=(const THICOM&) = delete;
  // Stops a chassis that may be moving (straight to the device), then closes the port.
  virtual ~THICOM();

  // Target of the port list's selection event. The index is not used; the value only feeds the
  // baud rate when neither baudReadLink nor defaultBaudRate gives one.
  void reopenPort(elements::TData& value, std::uint16_t index);
  // Target of the output hub. The index is not used.
  void writeText(elements::TData& value, std::uint16_t index);

  // Before letting go of the port while the panel keeps running: if the chassis may be moving,
  // fires onStopNeeded so that the stop takes the road of every other command (and the echo
  // shows it); if that brought no write to the port (link empty, gate closed), writes "5\n"
  // itself.
  void stopBeforeLettingGo();
  // The same stop written straight to the device, touching nothing else: for the ends of the
  // program where no window may be used (a runtime error, a signal, destruction). Allocates
  // nothing.
  void stopIfMoving();

  bool isOpen() const { return portHandle.valid(); }
  // Whether the last command tried on the open port (empty texts aside) was "5\n" written
  // whole; true for a port on which nothing has been tried, and while Closed.
  bool knownStopped() const { return stopped_; }
  // Whether a stop asked for on the open port has not gone out whole yet (the retry timer runs
  // while it is so).
  bool stopOwed() const { return portHandle.valid() && owed_; }
  // Whether a chassis may still be moving on any port: the open one is not known to be stopped,
  // or a port was let go of while its chassis may have been moving.
  bool leftMoving() const { return (portHandle.valid() && !stopped_) || owedCount_ > 0; }
  // The numbers of those ports (the open one first) into `out`; returns how many. Allocates
  // nothing.
  std::size_t portsLeftMoving(std::span<std::int32_t> out) const;

  // How many ports let go of the element remembers as owing a stop; with more, the oldest is
  // forgotten (the list offers twenty).
  static constexpr std::size_t kMaxPortsLeftMoving = 32;
  // The retry timer's period while a stop is owed on the open port.
  static constexpr unsigned kRetryMs = 200;
  // The last failure since the last reopenPort began (step NoFailure: none). A port that failed to
  // open or configure leaves the reason here; a failed write or a write in part keeps it until
  // the next reopen.
  const ComFailure& lastFailure() const { return lastFailure_; }

  // Settings and links, written once by the scheme. Construction leaves them 0 and empty.
  PortHandle portHandle;               // invalid whenever no port is open
  std::uint8_t fallbackPortIndex = 0;  // port number minus one, when portReadLink is silent
  std::int32_t defaultBaudRate = 0;    // when baudReadLink is silent
  std::int32_t parityIndex = 0;        // 0..4 into "NOEMS"
  std::uint32_t timeoutMs = 0;         // all five port time-outs
  elements::THI_Event writtenLink;     // fired with the byte count after each write attempt
  elements::ReadLink baudReadLink;     // asked for the baud rate
  elements::ReadLink portReadLink;     // asked for the port number
  elements::THI_Event onStopNeeded;    // fired (null value) when a moving chassis must be stopped
  elements::THI_Event onReason;        // fired with the reason's text (UTF-8) whenever it changes
  // Told each new reason (not the empty text) besides onReason, whatever the event gate says:
  // the native program writes it to standard error. None: told nowhere else.
  using ReasonLog = void (*)(const std::string& text);
  ReasonLog reasonLog = nullptr;

  // The reason the operator is told now; empty when there is none.
  const std::string& reason() const { return reason_; }

 private:
  // Notes `result` as the last failure when it is one; true when it is ok.
  bool succeeded(ComStep step, const DeviceResult& result);
  bool openDevice(std::int32_t port, const LineFormat& format, const Timeouts& timeouts);
  void closeDevice();

  // Writes to the open port and keeps the facts about it up to date.
  WriteResult writeToPort(std::string_view text);
  // Builds the text of trouble_ and, when it differs from the one told last, tells it.
  void tellReason();
  // The stop, along the road when there is one, else straight to the port.
  void sendStop();
  // Remembers or forgets port `number` as owing a stop.
  void rememberLeftMoving(std::int32_t number);
  bool forgetLeftMoving(std::int32_t number);
  // Runs the retry timer exactly while a stop is owed on the open port.
  void updateRetryTimer();
  static void retryTick(void* self);

  SerialDevice& device_;
  bool stopped_ = true;
  bool owed_ = false;
  std::int32_t openPort_ = 0;  // the number of the open port
  std::array<std::int32_t, kMaxPortsLeftMoving> owedPorts_{};
  std::size_t owedCount_ = 0;
  std::uintptr_t retryTimer_ = 0;
  elements::TimerPort* retryTimers_ = nullptr;  // the port that runs retryTimer_
  ComFailure lastFailure_;
  // What the operator is told about, kept without allocating (a signal's stop writes it too):
  // the failure that keeps the chosen port closed, or the last command that did not go out whole.
  struct Trouble {
    ComFailure failure;  // step NoFailure: none
    std::int32_t port = 0;
    std::uint32_t written = 0;
    std::uint32_t size = 0;
  };
  Trouble trouble_;
  std::string reason_;
  // Write attempts on open ports so far: tells whether firing onStopNeeded reached the port.
  std::uint64_t writeAttempts_ = 0;
};

// The command that stops the chassis.
inline constexpr std::string_view kStopCommand = "5\n";

}  // namespace serial
