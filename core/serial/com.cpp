#include "core/serial/com.h"

#include <iterator>
#include <atomic>
#include <optional>
#include <string_view>
#include <utility>

#include "core/serial/failure_text.h"

namespace serial {

namespace {
constexpr std::string_view kParityLetters = "NOEMS";
constexpr Parity kParities[] = {Parity::Off, Parity::Odd, Parity::Even, Parity::Mark,
                                Parity::Space};
static_assert(std::size(kParities) == kParityLetters.size());

// The parity of "NOEMS" at `parityIndex`, or none outside 0..4.
std::optional<Parity> parityAt(std::int32_t parityIndex) {
  if (parityIndex < 0 || parityIndex >= static_cast<std::int32_t>(std::size(kParities))) {
    return std::nullopt;
  }
  return kParities[static_cast<std::size_t>(parityIndex)];
}

}  // namespace

THICOM::THICOM(SerialDevice& device) : device_(device) {}

THICOM::~THICOM() {
  stopIfMoving();
  closeDevice();
}

std::size_t THICOM::portsLeftMoving(std::span<std::int32_t> out) const {
  std::size_t n = 0;
  if (portHandle.valid() && !stopped_ && n < out.size()) out[n++] = openPort_;
  for (std::size_t i = 0; i < owedCount_ && n < out.size(); ++i)
    out[n++] = owedPorts_[i];
  return n;
}

void THICOM::rememberLeftMoving(std::int32_t number) {
  for (std::size_t i = 0; i < owedCount_; ++i)
    if (owedPorts_[i] == number) return;
  if (owedCount_ == owedPorts_.size()) {
    // Full: the oldest goes. The list offers twenty ports, so this takes a program that opens
    // many more than it shows.
    for (std::size_t i = 1; i < owedCount_; ++i)
      owedPorts_[i - 1] = owedPorts_[i];
    --owedCount_;
  }
  owedPorts_[owedCount_++] = number;
}

bool THICOM::forgetLeftMoving(std::int32_t number) {
  for (std::size_t i = 0; i < owedCount_; ++i) {
    if (owedPorts_[i] != number) continue;
    for (std::size_t k = i + 1; k < owedCount_; ++k)
      owedPorts_[k - 1] = owedPorts_[k];
    --owedCount_;
    return true;
  }
  return false;
}

void THICOM::reopenPort(elements::TData& value, std::uint16_t) {
  // Choosing another entry while a button is held must not leave the chassis running.
  stopBeforeLettingGo();
  closeDevice();
  lastFailure_ = {};
  trouble_ = {};

  Timeouts timeouts;
  timeouts.readIntervalTimeout = timeoutMs;
  timeouts.readTotalTimeoutMultiplier = timeoutMs;
  timeouts.readTotalTimeoutConstant = timeoutMs;
  timeouts.writeTotalTimeoutMultiplier = timeoutMs;
  timeouts.writeTotalTimeoutConstant = timeoutMs;

  // A parity index outside "NOEMS" is a setting no port can be given: rather than guess a line
  // format the chassis might misread, the element stays Closed and touches no device.
  // The port number is read first (it touches no device), so that even a refused setting can
  // tell the operator which port stays closed.
  std::int32_t port =
      elements::readInteger(portReadLink, std::int32_t{fallbackPortIndex} + 1, value);
  if (port < 1) {
    // The list's first entry names no port: there is nothing to open, and the operator is told
    // so like any other reason the chosen port is not open.
    lastFailure_ = {ComStep::NoPort, DeviceResult::success()};
    trouble_ = {lastFailure_, port, 0, 0};
    tellReason();
    return;
  }
  std::optional<Parity> parity = parityAt(parityIndex);
  if (!parity) {
    lastFailure_ = {ComStep::Parity, DeviceResult::failure(DeviceStatus::Rejected, 0)};
    trouble_ = {lastFailure_, port, 0, 0};
    tellReason();
    return;
  }

  LineFormat format;
  format.baud = elements::readInteger(baudReadLink, defaultBaudRate, value);
  format.parity = *parity;
  format.dataBits = 8;
  format.stopBits = StopBits::One;
  format.flowControl = FlowControl::Off;
  if (!openDevice(port, format, timeouts)) {
    trouble_ = {lastFailure_, port, 0, 0};
  } else if (forgetLeftMoving(port)) {
    // This port was let go of while its chassis may have been moving, and no stop has reached it
    // since: the stop goes first, before anything else is written here.
    stopped_ = false;
    owed_ = true;
    sendStop();
  }
  updateRetryTimer();
  tellReason();
}

void THICOM::writeText(elements::TData& value, std::uint16_t) {
  std::string text = elements::toString(value);
  if (!portHandle.valid()) return;
  // A stop still owed here goes out before the operator's next command (which is itself that
  // stop when it is a release).
  if (owed_ && !text.empty() && text != kStopCommand) writeToPort(kStopCommand);
  // The facts are updated before firing: a target of writtenLink may already act on this
  // element.
  WriteResult result = writeToPort(text);
  updateRetryTimer();
  elements::TData count =
      elements::TData::fromInt(result.ok() ? static_cast<std::int32_t>(result.written) : 0);
  elements::fire(writtenLink, count);
  tellReason();
}

WriteResult THICOM::writeToPort(std::string_view text) {
  ++writeAttempts_;
  // From the moment the bytes may reach the line the chassis may be moving: a fault or a signal
  // that interrupts the write, or the moment after it before the result is noted below, must find
  // a stop wanted (stopIfMoving). The fence keeps the compiler from moving the note past the call.
  if (!text.empty()) stopped_ = false;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  WriteResult result = device_.write(portHandle.get(), text);
  if (succeeded(ComStep::Write, result.result) && result.written != text.size()) {
    // Taken in part (a time-out ended it): the call succeeded, the command did not go out.
    lastFailure_ = {ComStep::Write, result.result};
  }
  // An empty text puts nothing on the line, so the chassis still runs the command before it. A
  // driver may report a count even when the write failed; only a whole, reported success counts.
  if (!text.empty()) {
    bool whole = result.ok() && result.written == text.size();
    bool stop = text == kStopCommand;
    stopped_ = stop && whole;
    // A stop that did not go out whole stays owed; any other command is the operator's, who
    // will release it with a stop of their own.
    owed_ = stop && !whole;
    if (whole) {
      trouble_ = {};
    } else {
      trouble_ = {{ComStep::Write, result.result},
                  openPort_,
                  result.written,
                  static_cast<std::uint32_t>(text.size())};
    }
  }
  return result;
}

void THICOM::tellReason() {
  std::string text;
  if (trouble_.failure.step != ComStep::NoFailure) {
    PortFailure failure;
    failure.port = trouble_.port;
    failure.step = trouble_.failure.step;
    failure.result = trouble_.failure.result;
    failure.written = trouble_.written;
    failure.size = trouble_.size;
    // A port the list does not name has no device to look up.
    if (failure.port >= 1) failure.device = device_.deviceBehind(failure.port);
    if (!failure.result.ok() && failure.result.osError != 0)
      failure.explanation = device_.explain(failure.result.osError);
    text = failureText(failure);
  }
  if (text == reason_) return;
  reason_ = text;
  if (!reason_.empty() && reasonLog) reasonLog(reason_);
  elements::TData value = elements::TData::fromStr(reason_);
  elements::fire(onReason, value);
}

void THICOM::sendStop() {
  std::uint64_t before = writeAttempts_;
  elements::TData none;
  elements::fire(onStopNeeded, none);
  // The road may be closed (no link, gate shut, the port closed meanwhile): then the element
  // sends the stop itself.
  if (writeAttempts_ == before && portHandle.valid()) writeToPort(kStopCommand);
}

void THICOM::updateRetryTimer() {
  // Only from the loop's side: the direct stop of an ending (stopIfMoving) leaves the timer
  // alone, since a signal's handler may be the one calling it.
  elements::TimerPort* timers = elements::runtime().timers();
  bool wanted = stopOwed();
  if (wanted && !retryTimer_ && timers) {
    retryTimer_ = timers->startTimer(kRetryMs, &THICOM::retryTick, this);
    retryTimers_ = timers;
  } else if (!wanted && retryTimer_) {
    retryTimers_->stopTimer(retryTimer_);
    retryTimer_ = 0;
    retryTimers_ = nullptr;
  }
}

void THICOM::retryTick(void* self) {
  auto* com = static_cast<THICOM*>(self);
  if (com->stopOwed()) com->sendStop();
  com->updateRetryTimer();
  com->tellReason();
}

void THICOM::stopBeforeLettingGo() {
  if (!portHandle.valid() || stopped_) return;
  sendStop();
}

void THICOM::stopIfMoving() {
  if (!portHandle.valid() || stopped_) return;
  // Straight to the device: this is the element's own command, not one of the scheme's, so it
  // is not reported on writtenLink.
  writeToPort(kStopCommand);
}

bool THICOM::openDevice(std::int32_t port, const LineFormat& format, const Timeouts& timeouts) {
  // The new handle lives in a local owner until it is configured, so every failed step below
  // closes it on the way out; only a configured port becomes portHandle.
  OpenResult open = device_.open(port);
  PortHandle opened(device_, open.result.ok() ? open.handle : kInvalidHandle);
  if (!succeeded(ComStep::Open, open.result) || !opened.valid()) return false;

  // A failed read of the port's settings is noted, not fatal: the device builds the format on
  // cleared settings.
  FormatResult formatted = device_.setLineFormat(opened.get(), format);
  succeeded(ComStep::GetState, formatted.read);
  if (!succeeded(ComStep::BuildSettings, formatted.build)) return false;
  if (!succeeded(ComStep::SetState, formatted.apply)) return false;
  if (!succeeded(ComStep::SetTimeouts, device_.setTimeouts(opened.get(), timeouts))) return false;

  // Nothing has been tried on the fresh handle: it counts as stopped unless the port owes a
  // stop from before (the caller sees to that).
  portHandle = std::move(opened);
  openPort_ = port;
  stopped_ = true;
  owed_ = false;
  return true;
}

bool THICOM::succeeded(ComStep step, const DeviceResult& result) {
  if (result.ok()) return true;
  lastFailure_ = {step, result};
  return false;
}

void THICOM::closeDevice() {
  // Let go of while its chassis may be moving: the port keeps owing the stop by its number.
  if (portHandle.valid() && !stopped_) rememberLeftMoving(openPort_);
  portHandle.reset();
  stopped_ = true;
  owed_ = false;
  updateRetryTimer();
}

}  // namespace serial
