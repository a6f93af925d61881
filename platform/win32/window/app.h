// The program's lifetime around the main window as this port runs it: the libraries' start,
// the timers and the message loop. The window port's functions in the elements' terms
// (core/elements/window_port.h) are defined in app.cpp; these are what the program's entry and
// the tests need besides.
#pragma once

#include "core/values/runtime.h"

namespace elements::win {

// Initialises the common controls and gives the element runtime the port's timers; the runtime
// starts with the gate closed and the start list empty.
void startLibraries();

// The port's timers: thread timers, ticking from the message loop.
TimerPort& timers();

// Takes and dispatches every message waiting now, without blocking; false once the quit
// message has been taken.
bool drainMessages();

}  // namespace elements::win
