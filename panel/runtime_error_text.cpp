#include "panel/runtime_error_text.h"

namespace panel {

namespace {
// At least 8 upper-case digits, more only where the value needs them. Written out by hand: a
// printf for this alone would bring the C library's whole formatter into the report.
std::string hex(std::uint64_t v) {
  int digits = 8;
  while (digits < 16 && (v >> (4 * digits)) != 0)
    ++digits;
  std::string out(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, v >>= 4)
    out[static_cast<std::size_t>(i)] = "0123456789ABCDEF"[v & 0xF];
  return out;
}
}  // namespace

std::string runtimeErrorText(int number, std::uint64_t address,
                             const std::vector<std::uint64_t>& frames) {
  std::string text = "Runtime error " + std::to_string(number) + " at $" + hex(address) + "\r\n";
  for (std::uint64_t f : frames)
    text += "  $" + hex(f) + "\r\n";
  text += "\r\n";
  return text;
}

}  // namespace panel
