/*
 * Converts between Windows-1251 bytes, wide strings and UTF-8 by passing every character through a
 * char32_t code point. fromCp1251 reads a 1251 byte, nextUtf8 reads UTF-8, appendUtf8 writes it,
 * and the public functions chain these. The kHigh table serves both ways: decoding indexes it and
 * cp1251FromUtf8 searches it. Where wchar_t is 16 bits, surrogate pairs are joined on the way to
 * UTF-8 and split on the way back.
 */
#include "platform/linux/window/text.h"

#include <cstdint>

namespace elements::gtk {

namespace {

// The characters of bytes 0x80 to 0xBF; 0xC0 to 0xFF are U+0410 to U+044F in order. 0x98 has
// no character of its own in the code page and stands for itself, as Windows reads it.
constexpr char32_t kHigh[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  //
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  //
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  //
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  //
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  //
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// Three ranges: ASCII stays as it is, the letter block is arithmetic (0xC5 gives 0x0410 + 5 =
// U+0415), and 0x80–0xBF index kHigh.
char32_t fromCp1251(unsigned char b) {
  if (b < 0x80) return b;
  if (b >= 0xC0) return 0x0410 + (b - 0xC0);
  return kHigh[b - 0x80];
}

void appendUtf8(std::string& out, char32_t c) {
  // Surrogates and values past U+10FFFF have no UTF-8 form, so they become U+FFFD and the output
  // stays well-formed.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The next character of UTF-8 text; a malformed sequence reads as U+FFFD, one byte at a time.
char32_t nextUtf8(std::string_view text, std::size_t& i) {
  // Needs i < text.size(). A stray continuation byte or a lead of 0xF8 and above gives extra = -1.
  auto b = static_cast<unsigned char>(text[i]);
  int extra = b < 0x80             ? 0
              : (b & 0xE0) == 0xC0 ? 1
              : (b & 0xF0) == 0xE0 ? 2
              : (b & 0xF8) == 0xF0 ? 3
                                   : -1;
  if (extra == 0) {
    ++i;
    return b;
  }
  // A sequence cut off by the end of the text, or a bad lead, consumes one byte only.
  if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) {
    ++i;
    return 0xFFFD;
  }
  // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
  char32_t c = b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    auto cont = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
    if ((cont & 0xC0) != 0x80) {
      // Only the lead is consumed, so the offending byte is read afresh as the start of the next
      // character.
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (cont & 0x3F);
  }
  i += static_cast<std::size_t>(extra) + 1;
  return c;
}

}  // namespace

std::string utf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<char32_t>(text[i]);
    if constexpr (sizeof(wchar_t) == 2) {
      // A surrogate pair makes one character.
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
        auto low = static_cast<char32_t>(text[i + 1]);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600; a lone surrogate falls
          // through to appendUtf8, which writes U+FFFD.
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
    }
    appendUtf8(out, c);
  }
  return out;
}

std::string utf8From1251(std::string_view text) {
  std::string out;
  // Letters take two UTF-8 bytes each; three-byte punctuation may grow the string past this.
  out.reserve(text.size() * 2);
  for (char b : text)
    appendUtf8(out, fromCp1251(static_cast<unsigned char>(b)));
  return out;
}

std::wstring wideFromUtf8(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = nextUtf8(text, i);
    if constexpr (sizeof(wchar_t) == 2) {
      // A pair of surrogates for a character beyond the first 65536.
      if (c >= 0x10000) {
        // U+1F600 becomes 0xF600, split as 0xD800 + 0x3D = D83D and 0xDC00 + 0x200 = DE00.
        c -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (c >> 10));
        c = 0xDC00 + (c & 0x3FF);
      }
    }
    out += static_cast<wchar_t>(c);
  }
  return out;
}

std::string cp1251FromUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = nextUtf8(text, i);
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    char mapped = '?';
    if (c >= 0x0410 && c <= 0x044F) {
      mapped = static_cast<char>(0xC0 + (c - 0x0410));
    } else {
      // A linear search where the first match wins; a character absent from kHigh, the U+FFFD of
      // malformed input among them, stays '?'.
      for (int k = 0; k < 64; ++k) {
        if (kHigh[k] == c) {
          mapped = static_cast<char>(0x80 + k);
          break;
        }
      }
    }
    out += mapped;
  }
  return out;
}

}  // namespace elements::gtk
