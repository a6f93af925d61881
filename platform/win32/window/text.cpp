/*
 * Converts text between 8-bit encodings and UTF-16 with the system calls: Windows-1251 both ways,
 * UTF-8 only towards UTF-16. Each function calls the system twice, first with no buffer to learn
 * the converted length, then into a string made that long.
 */
#include "platform/win32/window/text.h"

#include <windows.h>

namespace elements::port {

namespace {
constexpr UINT kCyrillicCodePage = 1251;
}

std::wstring widen1251(std::string_view text) {
  // An empty input returns an empty string without asking the system.
  if (text.empty()) return {};
  int n = MultiByteToWideChar(kCyrillicCodePage, 0, text.data(), static_cast<int>(text.size()),
                              nullptr, 0);
  // A failed sizing call gives 0, so the result is an empty string.
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(kCyrillicCodePage, 0, text.data(), static_cast<int>(text.size()), out.data(),
                      n);
  return out;
}

std::string narrow1251(std::wstring_view text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(kCyrillicCodePage, 0, text.data(), static_cast<int>(text.size()),
                              nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(kCyrillicCodePage, 0, text.data(), static_cast<int>(text.size()), out.data(),
                      n, nullptr, nullptr);
  return out;
}

std::wstring widenUtf8(std::string_view text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

}  // namespace elements::port
