#include "platform/win32/serial/win32_serial.h"

#include <windows.h>

#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace serial {

namespace {

static_assert(sizeof(DCB) <= LineSettings::kCapacity, "LineSettings must hold a DCB");
static_assert(alignof(DCB) <= alignof(LineSettings), "LineSettings must be aligned for a DCB");
// INVALID_HANDLE_VALUE, all bits set, comes through as kInvalidHandle (-1).
static_assert(sizeof(DeviceHandle) == sizeof(HANDLE), "DeviceHandle must hold a HANDLE");

HANDLE toHandle(DeviceHandle h) {
  return reinterpret_cast<HANDLE>(h);
}

// The DCB travels as bytes; copying in and out keeps it free of aliasing tricks.
DCB loadDcb(const LineSettings& settings) {
  DCB dcb;
  std::memcpy(&dcb, settings.bytes, sizeof dcb);
  dcb.DCBlength = sizeof dcb;
  return dcb;
}

void storeDcb(const DCB& dcb, LineSettings& settings) {
  std::memcpy(settings.bytes, &dcb, sizeof dcb);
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
  OpenResult open(const std::string& deviceName) override {
    // Exclusive (share mode 0) and without FILE_FLAG_OVERLAPPED, so every write is synchronous.
    HANDLE h = CreateFileA(deviceName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {kInvalidHandle, failureFromLastError()};
    return {reinterpret_cast<DeviceHandle>(h), DeviceResult::success()};
  }

  DeviceResult getState(DeviceHandle port, LineSettings& settings) override {
    DCB dcb = loadDcb(settings);
    BOOL ok = GetCommState(toHandle(port), &dcb);
    DeviceResult result = resultOf(ok);
    storeDcb(dcb, settings);
    return result;
  }

  DeviceResult buildSettings(const std::string& definition, LineSettings& settings) override {
    DCB dcb = loadDcb(settings);
    // A definition the system cannot parse is a setting refused, whatever code it leaves.
    if (!BuildCommDCBA(definition.c_str(), &dcb)) {
      return DeviceResult::failure(DeviceStatus::Rejected, GetLastError());
    }
    storeDcb(dcb, settings);
    return DeviceResult::success();
  }

  DeviceResult setState(DeviceHandle port, const LineSettings& settings) override {
    DCB dcb = loadDcb(settings);
    return resultOf(SetCommState(toHandle(port), &dcb));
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

  std::string deviceBehind(const std::string& deviceName) override {
    // "\\.\Com3" is the DOS device COM3; the system's device behind it (such as
    // "\Device\Serial2") is what Device Manager and the driver's messages call it.
    std::wstring dosName = widen(deviceName);
    constexpr std::wstring_view kLocalPrefix = L"\\\\.\\";
    if (dosName.compare(0, kLocalPrefix.size(), kLocalPrefix) == 0)
      dosName.erase(0, kLocalPrefix.size());
    wchar_t target[512] = {};
    DWORD n = QueryDosDeviceW(dosName.c_str(), target, static_cast<DWORD>(std::size(target)));
    // The result is a list of names, each ended by a NUL; the first is the one in use.
    if (n == 0 || target[0] == L'\0') return deviceName;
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
  static std::wstring widen(std::string_view text) {
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
      MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
  }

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

SerialDevice& win32SerialDevice() {
  static Win32SerialDevice device;
  return device;
}

}  // namespace serial
