#include "platform/win32/window/touch.h"

#include <cstdint>

namespace elements::win {

namespace {
// The signature of a mouse message made from a pen or a touch, in the top 24 bits of its extra
// information; below it, 0x80 tells a touch from a pen and the low seven bits are the contact.
// Only the low 32 bits carry it, however wide the value is.
constexpr std::uint32_t kSignatureMask = 0xFFFFFF00;
constexpr std::uint32_t kPenOrTouchSignature = 0xFF515700;
constexpr std::uint32_t kContactMask = 0xFF;
}  // namespace

void optOutOfTouchGestures(HWND window) {
  SetPropW(window, kTabletPenServiceProperty,
           reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(kNoTouchGestures)));
}

void dropTouchGestures(HWND window) {
  RemovePropW(window, kTabletPenServiceProperty);
}

std::optional<HeldButtons::TouchId> touchOf(ULONG_PTR extraInfo) {
  auto info = static_cast<std::uint32_t>(extraInfo);
  if ((info & kSignatureMask) != kPenOrTouchSignature) return std::nullopt;
  return info & kContactMask;
}

}  // namespace elements::win
