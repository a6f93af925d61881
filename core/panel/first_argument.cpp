/*
 * Picks the first argument after the program name, either from a raw 8-bit command line or from an
 * already split argv, and recognises the information switch. A small scanner walks the line once,
 * alternating gap skips and argument takes. firstArgument calls that pair twice, so the program
 * name is consumed before the wanted argument is taken.
 */
#include "core/panel/first_argument.h"

namespace panel {

namespace {

class Scanner {
 public:
  explicit Scanner(std::string_view text) : t_(text) {}

  bool atEnd() const { return pos_ >= t_.size(); }

  void skipGap() {
    for (;;) {
      while (pos_ < t_.size() && code(pos_) <= 32)
        ++pos_;
      // An adjacent pair of quotes counts as part of the gap, so an empty quoted argument is
      // skipped rather than returned as the first argument.
      if (pos_ + 1 < t_.size() && t_[pos_] == '"' && t_[pos_ + 1] == '"') {
        pos_ += 2;
        continue;
      }
      return;
    }
  }

  // Blanks inside a quoted stretch do not end the argument; a missing closing quote lets the
  // stretch run to the end of the line.
  std::string_view takeArgument() {
    std::size_t start = pos_;
    while (pos_ < t_.size() && code(pos_) > 32) {
      if (t_[pos_] == '"') {
        ++pos_;
        while (pos_ < t_.size() && t_[pos_] != '"')
          ++pos_;
        if (pos_ < t_.size()) ++pos_;  // the closing quote stays part of the argument
      } else {
        ++pos_;
      }
    }
    return t_.substr(start, pos_ - start);
  }

 private:
  unsigned code(std::size_t i) const { return static_cast<unsigned char>(t_[i]); }
  std::string_view t_;
  std::size_t pos_ = 0;
};

}  // namespace

std::string firstArgument(std::string_view commandLine) {
  Scanner s(commandLine);
  s.skipGap();
  s.takeArgument();  // the program name
  s.skipGap();
  if (s.atEnd()) return {};
  std::string_view arg = s.takeArgument();
  // A quoted argument such as "a b" becomes a b; one quoted only in part, such as x"y z", keeps
  // its quotes because its first character is not a quote.
  if (arg.size() >= 2 && arg.front() == '"' && arg.back() == '"')
    arg = arg.substr(1, arg.size() - 2);
  return std::string(arg);
}

std::string firstArgumentOf(int argc, const char* const* argv) {
  for (int i = 1; i < argc && argv[i]; ++i) {
    std::string_view arg = argv[i];
    // Skipped for the same reason that the line scanner skips a pair of quotes.
    if (arg.empty()) continue;
    if (arg.size() >= 2 && arg.front() == '"' && arg.back() == '"')
      arg = arg.substr(1, arg.size() - 2);
    return std::string(arg);
  }
  return {};
}

bool isInfoSwitch(std::string_view argument) {
  return argument == "/ih";
}

}  // namespace panel
