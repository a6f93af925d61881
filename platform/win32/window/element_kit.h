// The window kit as the panel's scheme and program main see it, whichever kit the build picks:
// this one is Win32's. Each kit has a header of this name beside its sources and names itself
// elements::kit, so the scheme is the same source for every platform.
#pragma once

#include "platform/win32/window/app.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/mainform.h"

namespace elements {
namespace kit = win;
}  // namespace elements
