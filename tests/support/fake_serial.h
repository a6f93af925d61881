// FakeSerialDevice: a serial device that records every call with its arguments and can fail any
// of them.
//
// It behaves like a set of exclusive ports: opening a port that is still held fails, as a port
// opened with share mode 0 does, so an element that opens before closing shows up as a failed
// open. Calls on a handle that is not open (a second close, a write after close) are listed in
// `misuse`, which a test expects to stay empty. Portable (no windows.h), so Windows-side tests
// can use it too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/serial/serial_device.h"

namespace serial {

class FakeSerialDevice : public SerialDevice {
 public:
  enum class Op { Open, SetLineFormat, SetTimeouts, Write, Close };

  struct Call {
    Op op;
    DeviceHandle handle = kInvalidHandle;  // the handle given, or for Open the one returned
    std::int32_t port = 0;                 // Open
    std::string text;                      // Write: the bytes
    LineFormat format;                     // SetLineFormat
    Timeouts timeouts;                     // SetTimeouts
  };

  // Failure switches: the named call (or part of setLineFormat) reports `failure` (and, for
  // Open, returns no handle). A failed read of the settings is not fatal: the other parts still
  // report.
  bool failOpen = false;
  bool failReadState = false;
  bool failBuild = false;
  bool failApply = false;
  bool failSetTimeouts = false;
  bool failWrite = false;
  // What a switched-off call reports (as Windows' ERROR_GEN_FAILURE would come through).
  DeviceResult failure = DeviceResult::failure(DeviceStatus::IoError, 31);
  // What an open of a held port and of an absent one reports (Windows' sharing violation and
  // file not found).
  static constexpr DeviceResult kHeld{DeviceStatus::Busy, 32};
  static constexpr DeviceResult kAbsent{DeviceStatus::NotFound, 2};
  // Ports that no device answers to.
  std::set<std::int32_t> absentPorts;
  // What a successful write reports as written; all bytes when not set.
  std::optional<std::uint32_t> reportedWritten;

  // What deviceBehind and explain answer: the device behind a port ("/dev/fakeN" when not
  // listed), and an OS code's explanation (cause Other without a message when not listed).
  std::map<std::int32_t, std::string> devicesBehind;
  std::map<std::uint32_t, FailureExplanation> explanations;

  std::vector<Call> calls;
  std::vector<std::string> misuse;

  OpenResult open(std::int32_t port) override {
    Call call{Op::Open, kInvalidHandle, port, {}, {}, {}};
    if (port < 1) misuse.push_back("open of port " + std::to_string(port));
    bool held = std::any_of(held_.begin(), held_.end(),
                            [&](const auto& entry) { return entry.second == port; });
    DeviceResult result = failOpen                  ? failure
                          : absentPorts.count(port) ? kAbsent
                          : held                    ? kHeld
                                                    : DeviceResult::success();
    if (result.ok()) {
      call.handle = nextHandle_++;
      held_[call.handle] = port;
    }
    calls.push_back(call);
    return {call.handle, result};
  }

  FormatResult setLineFormat(DeviceHandle port, const LineFormat& format) override {
    calls.push_back({Op::SetLineFormat, port, 0, {}, format, {}});
    checkHeld(port, "setLineFormat");
    FormatResult result;
    if (failReadState) result.read = failure;
    if (failBuild) {
      result.build = failure;
    } else if (failApply) {
      result.apply = failure;
    }
    return result;
  }

  DeviceResult setTimeouts(DeviceHandle port, const Timeouts& timeouts) override {
    calls.push_back({Op::SetTimeouts, port, 0, {}, {}, timeouts});
    checkHeld(port, "setTimeouts");
    return failSetTimeouts ? failure : DeviceResult{};
  }

  WriteResult write(DeviceHandle port, std::string_view bytes) override {
    calls.push_back({Op::Write, port, 0, std::string(bytes), {}, {}});
    checkHeld(port, "write");
    auto size = static_cast<std::uint32_t>(bytes.size());
    // What interrupts the caller right after the bytes went out (a signal's handler, a fault):
    // called once, with the write already on the line.
    if (auto interrupt = std::exchange(afterWrite, nullptr)) interrupt();
    // A failing driver may still report what it moved; the caller must not trust the count.
    if (failWrite) return {failure, size};
    return {{}, reportedWritten.value_or(size)};
  }

  std::function<void()> afterWrite;

  void close(DeviceHandle port) override {
    calls.push_back({Op::Close, port, 0, {}, {}, {}});
    if (!held_.erase(port)) misuse.push_back("close of " + std::to_string(port) + " not open");
  }

  std::string deviceBehind(std::int32_t port) override {
    auto found = devicesBehind.find(port);
    return found == devicesBehind.end() ? "/dev/fake" + std::to_string(port) : found->second;
  }

  FailureExplanation explain(std::uint32_t osError) override {
    auto found = explanations.find(osError);
    return found == explanations.end() ? FailureExplanation{} : found->second;
  }

  // The calls as short lines, e.g. "open 3 -> 1", "format 1 19200 N 8 1 none", "write 1 5\n",
  // "close 1".
  std::vector<std::string> log() const {
    std::vector<std::string> lines;
    for (const Call& c : calls)
      lines.push_back(describe(c));
    return lines;
  }

  std::vector<Call> callsOf(Op op) const {
    std::vector<Call> out;
    for (const Call& c : calls)
      if (c.op == op) out.push_back(c);
    return out;
  }

  // The bytes of every write, and the port number of every open, in order.
  std::vector<std::string> writes() const {
    std::vector<std::string> out;
    for (const Call& c : calls)
      if (c.op == Op::Write) out.push_back(c.text);
    return out;
  }
  std::vector<std::int32_t> opens() const {
    std::vector<std::int32_t> out;
    for (const Call& c : calls)
      if (c.op == Op::Open) out.push_back(c.port);
    return out;
  }

  bool isHeld(DeviceHandle port) const { return held_.count(port) != 0; }
  std::size_t heldCount() const { return held_.size(); }

  // A line format in short: baud, parity letter, data bits, stop bits, flow control.
  static std::string formatText(const LineFormat& f) {
    static constexpr const char* kParity[] = {"N", "O", "E", "M", "S"};
    static constexpr const char* kStop[] = {"1", "1.5", "2"};
    static constexpr const char* kFlow[] = {"none", "cts", "xon"};
    return std::to_string(f.baud) + " " + kParity[static_cast<int>(f.parity)] + " " +
           std::to_string(f.dataBits) + " " + kStop[static_cast<int>(f.stopBits)] + " " +
           kFlow[static_cast<int>(f.flowControl)];
  }

  static std::string describe(const Call& c) {
    std::string h = std::to_string(c.handle);
    switch (c.op) {
      case Op::Open:
        return "open " + std::to_string(c.port) + " -> " +
               (c.handle == kInvalidHandle ? "fail" : h);
      case Op::SetLineFormat:
        return "format " + h + " " + formatText(c.format);
      case Op::SetTimeouts:
        return "setTimeouts " + h;
      case Op::Write:
        return "write " + h + " " + c.text;
      case Op::Close:
        return "close " + h;
    }
    return "?";
  }

 private:
  void checkHeld(DeviceHandle port, const char* what) {
    if (!held_.count(port)) misuse.push_back(std::string(what) + " on " + std::to_string(port));
  }

  DeviceHandle nextHandle_ = 1;
  std::map<DeviceHandle, std::int32_t> held_;
};

}  // namespace serial
