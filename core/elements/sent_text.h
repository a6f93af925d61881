// The echo's honest colour, the same on every kit: a text counts as sent only when the byte count
// of a write equal to its length arrived since the text before it. Anything else (no write at
// all, a failed write, part of the bytes, a count left over from an earlier text) shows the text
// as unsent.
#pragma once

#include <cstddef>
#include <cstdint>

namespace elements {

class SentText {
 public:
  // The byte count of a write (negative: the write failed); a later count replaces it.
  void written(std::int64_t count) { count_ = count; }

  // Whether the text of `bytes` bytes went out whole. Every text uses up the count that came
  // before it, whether the text is shown or not.
  bool takeWhole(std::size_t bytes) {
    bool whole = count_ >= 0 && static_cast<std::uint64_t>(count_) == bytes;
    count_ = -1;
    return whole;
  }

 private:
  std::int64_t count_ = -1;  // none arrived since the last text
};

}  // namespace elements
