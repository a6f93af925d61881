#include "core/panel/runtime_error_text.h"

#include <array>
#include <string_view>

namespace panel {

namespace {

// Appends to a fixed buffer and drops what does not fit, keeping room for the zero.
class FixedText {
 public:
  explicit FixedText(std::span<char> out) : out_(out) {}
  void add(std::string_view s) {
    for (char c : s) {
      if (length_ + 1 >= out_.size()) return;
      out_[length_++] = c;
    }
  }
  void addDecimal(int v) {
    std::array<char, 12> digits{};
    std::size_t n = 0;
    // Through unsigned, so that the most negative number has a magnitude too.
    unsigned magnitude = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
    do {
      digits[n++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (v < 0) add("-");
    while (n > 0)
      add(std::string_view(&digits[--n], 1));
  }
  void addHex(std::uint64_t v) {
    std::array<char, 16> digits{};
    std::size_t n = 0;
    while (v != 0 || n < 8) {
      digits[n++] = "0123456789ABCDEF"[v & 0xF];
      v >>= 4;
    }
    while (n > 0)
      add(std::string_view(&digits[--n], 1));
  }
  std::size_t finish() {
    if (!out_.empty()) out_[length_] = '\0';
    return length_;
  }

 private:
  std::span<char> out_;
  std::size_t length_ = 0;
};

}  // namespace

std::size_t formatRuntimeErrorText(std::span<char> out, int number, std::uint64_t address,
                                   std::span<const std::uint64_t> frames) {
  FixedText text(out);
  text.add("Runtime error ");
  text.addDecimal(number);
  text.add(" at $");
  text.addHex(address);
  text.add("\r\n");
  for (std::uint64_t f : frames) {
    text.add("  $");
    text.addHex(f);
    text.add("\r\n");
  }
  text.add("\r\n");
  return text.finish();
}

std::string runtimeErrorText(int number, std::uint64_t address,
                             const std::vector<std::uint64_t>& frames) {
  // Every frame line is at most 21 characters, the first line at most 48.
  std::string text(64 + 24 * frames.size(), '\0');
  text.resize(formatRuntimeErrorText(text, number, address, frames));
  return text;
}

}  // namespace panel
