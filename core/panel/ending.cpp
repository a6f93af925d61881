/*
 * Retries an owed stop on the serial element, pausing between tries, and writes the operator's
 * message naming the ports into a caller's buffer without allocating.
 */
#include "core/panel/ending.h"

#include "core/serial/com.h"

namespace panel {

bool settleOwedStop(serial::THICOM& port, void (*pause)(unsigned ms)) {
  // The first try runs without a pause, and the loop ends early once no stop is owed; with 10
  // tries and 100 ms pauses, at most nine pauses, about 0.9 s, come before the last try.
  for (int i = 0; i < kEndingTries && port.leftMoving(); ++i) {
    if (i > 0) pause(kEndingPauseMs);
    port.stopIfMoving();
  }
  return !port.leftMoving();
}

std::size_t stopNotSentText(std::span<char> out, std::span<const std::int32_t> ports) {
  if (out.empty()) return 0;
  std::size_t length = 0;
  auto put = [&](const char* text) {
    // Keeping length + 1 below the size leaves room for the terminator: an 8-byte buffer takes at
    // most 7 bytes of text.
    for (; *text && length + 1 < out.size(); ++text)
      out[length++] = *text;
  };
  put("Команда СТОП не передана в ");
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (i > 0) put(", ");
    put("COM ");
    // The signed decimal number, built backwards in a small buffer.
    char digits[12];
    std::size_t n = 0;
    // Widened to 64 bits so that negating the lowest 32-bit value cannot overflow; -42 is built as
    // '2', '4', '-' and then reversed into "-42".
    std::int64_t value = ports[i];
    bool negative = value < 0;
    if (negative) value = -value;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0);
    if (negative) digits[n++] = '-';
    char number[13];
    for (std::size_t k = 0; k < n; ++k)
      number[k] = digits[n - 1 - k];
    number[n] = '\0';
    put(number);
  }
  put(": шасси может продолжать движение");
  out[length] = '\0';
  return length;
}

}  // namespace panel
