#include "platform/win32/serial/win32_serial.h"

#include <windows.h>

#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace serial {

namespace {

// INVALID_HANDLE_VALUE, all bits set, comes through as kInvalidHandle (-1).
static_assert(sizeof(DeviceHandle) == sizeof(HANDLE), "DeviceHandle must hold a HANDLE");

HANDLE toHandle(DeviceHandle h) {
  return reinterpret_cast<HANDLE>(h);
}

// The kind of a failure from the thread's last error, which the failed call has just set.
DeviceResult failureFromLastError() {
  DWORD code = GetLastError();
  DeviceStatus status = DeviceStatus::IoError;
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_NAME:
      status = DeviceStatus::NotFound;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
      status = DeviceStatus::Busy;
      break;
    case ERROR_INVALID_PARAMETER:
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      status = DeviceStatus::Rejected;
      break;
    default:
      break;
  }
  return DeviceResult::failure(status, static_cast<std::uint32_t>(code));
}

DeviceResult resultOf(BOOL ok) {
  return ok ? DeviceResult::success() : failureFromLastError();
}

class Win32SerialDevice final : public SerialDevice {
 public:
  OpenResult open(std::int32_t port) override { return openDeviceName(deviceName(port)); }

  FormatResult setLineFormat(DeviceHandle port, const LineFormat& format) override {
    // Read-modify-write: the definition text sets only the line format, every other field of the
    // DCB keeps what the port had. A failed read is not fatal; the text is built on a cleared DCB.
    FormatResult result;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    result.read = resultOf(GetCommState(toHandle(port), &dcb));
    dcb.DCBlength = sizeof dcb;
    // A definition the system cannot parse is a setting refused, whatever code it leaves.
    if (!BuildCommDCBA(definitionText(format).c_str(), &dcb)) {
      result.build = DeviceResult::failure(DeviceStatus::Rejected, GetLastError());
      return result;
    }
    result.apply = resultOf(SetCommState(toHandle(port), &dcb));
    return result;
  }

  DeviceResult setTimeouts(DeviceHandle port, const Timeouts& t) override {
    COMMTIMEOUTS ct;
    ct.ReadIntervalTimeout = t.readIntervalTimeout;
    ct.ReadTotalTimeoutMultiplier = t.readTotalTimeoutMultiplier;
    ct.ReadTotalTimeoutConstant = t.readTotalTimeoutConstant;
    ct.WriteTotalTimeoutMultiplier = t.writeTotalTimeoutMultiplier;
    ct.WriteTotalTimeoutConstant = t.writeTotalTimeoutConstant;
    return resultOf(SetCommTimeouts(toHandle(port), &ct));
  }

  WriteResult write(DeviceHandle port, std::string_view bytes) override {
    if (bytes.size() > MAXDWORD) {
      return {DeviceResult::failure(DeviceStatus::Rejected, ERROR_INVALID_PARAMETER), 0};
    }
    DWORD written = 0;
    BOOL ok = WriteFile(toHandle(port), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                        nullptr);
    return {resultOf(ok), static_cast<std::uint32_t>(written)};
  }

  void close(DeviceHandle port) override { CloseHandle(toHandle(port)); }

  std::string deviceBehind(std::int32_t port) override {
    // "\\.\Com3" is the DOS device COM3; the system's device behind it (such as
    // "\Device\Serial2") is what Device Manager and the driver's messages call it.
    std::string name = deviceName(port);
    // The digits as ASCII, widened by hand: a wide number format would bring the C runtime's
    // whole wide printf into the program for it.
    std::string digits = "Com" + std::to_string(port);
    std::wstring dosName(digits.begin(), digits.end());
    wchar_t target[512] = {};
    DWORD n = QueryDosDeviceW(dosName.c_str(), target, static_cast<DWORD>(std::size(target)));
    // The result is a list of names, each ended by a NUL; the first is the one in use.
    if (n == 0 || target[0] == L'\0') return name;
    return utf8(target);
  }

  FailureExplanation explain(std::uint32_t osError) override {
    FailureExplanation e;
    switch (osError) {
      case ERROR_ACCESS_DENIED:
      case ERROR_SHARING_VIOLATION:
        // A COM port that another program has open refuses every other open with access
        // denied: on Windows that is what it nearly always means.
        e.cause = FailureCause::HeldElsewhere;
        break;
      case ERROR_BUSY:
        e.cause = FailureCause::Busy;
        break;
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case ERROR_INVALID_NAME:
      case ERROR_DEV_NOT_EXIST:
      case ERROR_DEVICE_NOT_CONNECTED:
        e.cause = FailureCause::NoDevice;
        break;
      default:
        e.cause = FailureCause::Other;
        break;
    }
    wchar_t message[512] = {};
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             osError, 0, message, static_cast<DWORD>(std::size(message)), nullptr);
    if (n > 0) e.systemMessage = utf8(std::wstring_view(message, n));
    return e;
  }

 private:
  static std::string utf8(std::wstring_view text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                          nullptr, nullptr);
    return out;
  }
};

}  // namespace

std::string deviceName(std::int32_t port) {
  return "\\\\.\\Com" + std::to_string(port);
}

std::string definitionText(const LineFormat& format) {
  constexpr std::string_view kParityLetters = "NOEMS";
  std::string text = "baud=";
  text += std::to_string(format.baud);
  text += " parity=";
  text += kParityLetters[static_cast<std::size_t>(format.parity)];
  text += " data=";
  text += std::to_string(format.dataBits);
  text += " stop=";
  text += format.stopBits == StopBits::One ? "1" : format.stopBits == StopBits::Two ? "2" : "1.5";
  text += ' ';
  switch (format.flowControl) {
    case FlowControl::Off:
      text += "octs=off";
      break;
    case FlowControl::Cts:
      text += "octs=on";
      break;
    case FlowControl::XonXoff:
      text += "octs=off xon=on";
      break;
  }
  return text;
}

OpenResult openDeviceName(const std::string& name) {
  // Exclusive (share mode 0) and without FILE_FLAG_OVERLAPPED, so every write is synchronous.
  HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {kInvalidHandle, failureFromLastError()};
  return {reinterpret_cast<DeviceHandle>(h), DeviceResult::success()};
}

SerialDevice& win32SerialDevice() {
  static Win32SerialDevice device;
  return device;
}

}  // namespace serial
