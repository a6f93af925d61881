/*
 * Implements the serial device interface on the Win32 communications API. A port is opened by name
 * with CreateFileA, and its handle travels as an integer DeviceHandle. Line settings travel as the
 * opaque bytes of LineSettings and are copied into a DCB around each system call. Every failure is
 * turned into a DeviceStatus kind, with the raw system code kept. win32SerialDevice hands out one
 * shared instance.
 */
#include "serial/win32_serial.h"

#include <windows.h>

#include <cstring>

namespace serial {

namespace {

// loadDcb and storeDcb memcpy a whole DCB into LineSettings::bytes, so the buffer must be at least
// that large and suitably aligned.
static_assert(sizeof(DCB) <= LineSettings::kCapacity, "LineSettings must hold a DCB");
static_assert(alignof(DCB) <= alignof(LineSettings), "LineSettings must be aligned for a DCB");
// INVALID_HANDLE_VALUE, all bits set, comes through as kInvalidHandle (-1).
static_assert(sizeof(DeviceHandle) == sizeof(HANDLE), "DeviceHandle must hold a HANDLE");

// The size assert above lets a HANDLE round-trip through DeviceHandle unchanged.
HANDLE toHandle(DeviceHandle h) {
  return reinterpret_cast<HANDLE>(h);
}

// The DCB travels as bytes; copying in and out keeps it free of aliasing tricks.
DCB loadDcb(const LineSettings& settings) {
  DCB dcb;
  std::memcpy(&dcb, settings.bytes, sizeof dcb);
  // Set after the copy, so a zero-filled settings buffer still hands the API a correct length.
  dcb.DCBlength = sizeof dcb;
  return dcb;
}

void storeDcb(const DCB& dcb, LineSettings& settings) {
  std::memcpy(settings.bytes, &dcb, sizeof dcb);
}

// The kind of a failure from the thread's last error, which the failed call has just set.
DeviceResult failureFromLastError() {
  // Read before anything else runs, since a later call could overwrite the thread's last error.
  DWORD code = GetLastError();
  // Any code not listed below stays IoError; for example, ERROR_SHARING_VIOLATION becomes Busy,
  // and the code itself is kept in the result.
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
    // The settings are written back whether or not GetCommState succeeded.
    DCB dcb = loadDcb(settings);
    BOOL ok = GetCommState(toHandle(port), &dcb);
    DeviceResult result = resultOf(ok);
    storeDcb(dcb, settings);
    return result;
  }

  DeviceResult buildSettings(const std::string& definition, LineSettings& settings) override {
    // Starts from the caller's settings, so fields the definition does not name keep their values;
    // on failure the settings are left untouched.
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
    // WriteFile takes a DWORD length, so a longer view is refused here instead of being cut short
    // by the cast below.
    if (bytes.size() > MAXDWORD) {
      return {DeviceResult::failure(DeviceStatus::Rejected, ERROR_INVALID_PARAMETER), 0};
    }
    DWORD written = 0;
    BOOL ok = WriteFile(toHandle(port), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                        nullptr);
    // The byte count is returned even when the call fails, so the caller can see a partial write.
    return {resultOf(ok), static_cast<std::uint32_t>(written)};
  }

  void close(DeviceHandle port) override { CloseHandle(toHandle(port)); }
};

}  // namespace

SerialDevice& win32SerialDevice() {
  // A function-local static: one device per process, built on the first call.
  static Win32SerialDevice device;
  return device;
}

}  // namespace serial
