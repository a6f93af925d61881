// Text conversions at the edge of the window port (core/elements/window_port.h declares them).
// The panel's values carry 8-bit text in the Windows-1251 code page; everything shown on screen
// goes through the wide (UTF-16) calls, so that it reads correctly whatever the system's ANSI
// code page is.
#pragma once

#include "core/elements/window_port.h"

namespace elements::win {

using port::narrow1251;
using port::widen1251;
// UTF-8 as UTF-16: for texts that come from the system (its messages, device names) in any
// language. A byte that is not UTF-8 becomes U+FFFD.
using port::widenUtf8;

}  // namespace elements::win
