// Text conversions at the edge of the GTK window port. The panel's values carry 8-bit text in the
// Windows-1251 code page and its settings wide strings; GTK takes UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace elements::gtk {

// Wide text (UTF-32 where wchar_t is 32 bits, UTF-16 where it is 16) as UTF-8.
std::string utf8(std::wstring_view text);
// Windows-1251 bytes as UTF-8. Every byte has a character, so nothing is lost.
std::string utf8From1251(std::string_view text);
// UTF-8 as wide text; a byte that is not UTF-8 becomes U+FFFD.
std::wstring wideFromUtf8(std::string_view text);
// UTF-8 as Windows-1251; a character the code page lacks becomes '?'.
std::string cp1251FromUtf8(std::string_view text);

}  // namespace elements::gtk
