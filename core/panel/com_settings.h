// The serial-port element's settings in this panel, written by the scheme right after it creates
// ComPort. Tests that set up a serial element the way the panel does take them from here.
#pragma once

#include <cstdint>

#include "core/serial/com.h"

namespace panel {

struct ComPortSettings {
  std::uint8_t fallbackPortIndex = 4;  // port 5, used only if the port list gives no answer
  std::int32_t defaultBaudRate = 19200;
  std::int32_t parityIndex = 0;  // N
  std::uint32_t timeoutMs = 10;  // all five port time-outs
};

inline constexpr ComPortSettings kComPortSettings{};

inline void applyComPortSettings(serial::THICOM& com,
                                 const ComPortSettings& settings = kComPortSettings) {
  com.fallbackPortIndex = settings.fallbackPortIndex;
  com.defaultBaudRate = settings.defaultBaudRate;
  com.parityIndex = settings.parityIndex;
  com.timeoutMs = settings.timeoutMs;
}

}  // namespace panel
